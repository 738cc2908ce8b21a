/*
 * Carries renamed users over in the FTP chroot list. It reads the current list, gathers the old
 * and new names of finished renames found on it, and hands both lists to FTPIChrootRewrite in a
 * single call. The owners free the three lists on every return.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_ftp.h"
#include "kvlib_error.h"

extern "C" int USERIFTPChrootUpdate(const char *pbDone, char **ppszOldNames, PKIVOUSER *ppUsers, int n)
{
    using List = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;
    if (!pbDone || !ppszOldNames || !ppUsers) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    List current(KVLIBCSzListAlloc(1024)), removals(KVLIBCSzListAlloc(1024)), additions(KVLIBCSzListAlloc(1024));
    if (!current || !removals || !additions) {
        KIVO_LOG(LOG_ERR, "Failed to malloc list.");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KIVOFTPEnumChrootUser(current.addr()) < 0) {
        KIVO_LOG(LOG_ERR, "KIVOFTPEnumChrootUser failed!! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        // An entry is skipped unless its change is done, its name really differs and its old name
        // is listed, so a rename never confines a user who was not confined before.
        if (!pbDone[i] || !kivo::userset::Renamed(ppszOldNames[i], ppUsers[i]) ||
            KVLIBCSzListCaseFind(current.get(), ppszOldNames[i]) < 0)
            continue;
        if (KVLIBCSzListPush(removals.addr(), ppszOldNames[i]) < 0 ||
            KVLIBCSzListPush(additions.addr(), ppUsers[i]->szName) < 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCSzListPush failed!! kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
    }
    // Without a match no rewrite is made.
    if (removals.get()->nItem == 0 || additions.get()->nItem == 0)
        return 0;
    // One rewrite: a failure leaves the users confined under their old names.
    if (FTPIChrootRewrite(removals.get(), additions.addr()) != 0) {
        KIVO_LOG(LOG_ERR, "FTPIChrootRewrite failed!! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}
