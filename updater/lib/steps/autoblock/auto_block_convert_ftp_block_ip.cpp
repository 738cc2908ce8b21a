// The addresses the FTP service refused by itself join the device-wide
// auto-block list.
#include "steps/autoblock/deny_list.h"
#include "steps/common/step_log.h"

#include <cerrno>
#include <unistd.h>

#include "kivo_autoblock.h"
#include "kivo_cxx/raii.h"
#include "kivo_ftp.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szlist.h"

namespace {

using ListOwner = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

}  // namespace

// The addresses are read first, added to the auto-block list next and deleted from the FTP side
// last, so a stop in between leaves an address in both lists rather than in neither.
extern "C" int AutoBlockConvertFTPBlockIP(void)
{
    ListOwner list(KVLIBCSzListAlloc(1024));
    if (!list) {
        UPDT_STEP_LOG(LOG_ERR, "Out of memory!!");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    KVLIBCSzListSort(list.get(), KVLIBSZLIST_SORT_STR);
    // A device without a host deny list has nothing the FTP service refused.
    if (::access(SZF_HOSTS_DENY, F_OK) != 0 && errno == ENOENT)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    // The enumeration gets the address of the owned pointer, not the list itself, so the code
    // below takes the list from the owner again instead of keeping an earlier pointer.
    if (ConnSecurityDenyIPEnum(list.addr()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get FTP blocked ip list.");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    if (list.get()->nItem == 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);

    // The auto-block settings are written only if the FTP service's own blocking was set to "yes";
    // a failure here is logged and the addresses are still carried over.
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "ftpipautodeny", "yes", 0) == 1) {
        const KIVOAUTOBLOCKCONF conf = {5, 10, 0};
        if (KIVOAutoBlockConfSet(&conf) != 0)
            UPDT_STEP_LOG(LOG_ERR, "Failed to set autoblock config.");
    }
    // With the key gone, a later run leaves the auto-block settings as they are then.
    UPDTInfoRemoveKey("ftpipautodeny");

    bool allAdded = true;
    for (int i = 0; i < list.get()->nItem; ++i) {
        const char* szIP = KVLIBCSzListGet(list.get(), i);
        if (KIVOAutoBlockIPAdd(szIP) != 0) {
            UPDT_STEP_LOG(LOG_ERR, "KIVOAutoBlockIPAdd() failed!! szIP=[%s], kivoerr=[0x%04X]", szIP,
                          KVLIBCErrGet());
            // The loop goes on after a failure. If the second of three addresses fails, the first
            // and third are still added, but the delete is skipped and the FTP list keeps all
            // three.
            allAdded = false;
        }
    }
    // The FTP list goes only when the auto-block list holds all of it.
    if (allAdded && ConnSecurityDenyIPDelete(list.get()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to delete FTP blocked hosts. kivoerr=[0x%04X]", KVLIBCErrGet());
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
