#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_share_delete.h"  // ERR_SHARE_MOUNT_POINTS
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "share_enc_internal.h"

namespace kivo::shareenc {
namespace {

int FolderPrepare(const char *szPath)
{
    const int state = KIVOShareCheckFolderState(szPath);
    if (state < 0)
        return -1;
    if (state == 1)
        return 0;
    KVLIBCExec("/bin/rm", "-f", szPath, nullptr, nullptr);
    if (mkdir(szPath, 0700) != 0) {
        KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
        KIVO_LOG(LOG_ERR, "Failed to mkdir(%s)", szPath);
        return -1;
    }
    chmod(szPath, 0777);
    return 0;
}

// The passphrase goes to the mount in a root-only file of the key folder,
// never on its command line, and the file goes right after.
int Mount(const char *szLower, const char *szFolder, const char *szPass, int keyBytes)
{
    if (KeyDirPrepare() != 0)
        return -1;
    std::string file = std::string(SZD_SHARE_ENC_KEY_DIR) + "/.mount.XXXXXX";
    kivo::UniqueFd fd(mkstemp(file.data()));
    if (!fd) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // Its removal on disk as well: a power cut must not bring the passphrase back.
    kivo::ScopeExit drop([&] {
        unlink(file.c_str());
        kivo::SyncFolderOf(file);
    });
    std::string line = std::string("passphrase_passwd=") + szPass + "\n";
    Wipe wipe(line.data(), line.size());
    if (fchmod(fd.get(), 0600) != 0 || !kivo::WriteAll(fd.get(), line.data(), line.size()) || fd.close() != 0) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    char opts[4400];
    std::snprintf(opts, sizeof opts,
                  "key=passphrase:passphrase_passwd_file=%s,ecryptfs_cipher=aes,ecryptfs_key_bytes=%d,"
                  "ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto",
                  file.c_str(), keyBytes);
    const int rc = KVLIBCExec(SZF_SHARE_ENC_MOUNT, szLower, szFolder, "-o", opts);
    return rc == 0 ? 0 : -1;
}

}  // namespace

int ShareEncUnlock(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo->szShareName[0]) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (pInfo->pShare)
        pInfo->pShare->lenEncKey = pInfo->keyBytes;
    ShareRecord owned;
    PKIVOSHARE pShare = RecordOf(pInfo, &owned);
    if (!pShare)
        return -1;
    if (!(pShare->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED)) {
        KIVO_LOG(LOG_INFO, "[%s] is not an encrypted share.", pInfo->szShareName);
        return 0;
    }
    // Action 6 works on a record; the one read here stands in for the caller's.
    PKIVOSHARE const callers = pInfo->pShare;
    pInfo->pShare = pShare;
    const int pathRc = KIVOShareEncryptionPathGet(pInfo);
    pInfo->pShare = callers;
    if (pathRc != 0) {
        KIVO_LOG(LOG_ERR, "get EncPath failed.");
        return -1;
    }
    // What is mounted decides, not the record: a share stored as open whose
    // mount is gone is mounted again, one that is open already only says so.
    if (LowerViewMountedAt(pShare->szPath, pInfo->szEncPath)) {
        if (!(pShare->statusFlags & KIVO_SHARE_STATUS_LOCKED)) {
            KIVO_LOG(LOG_INFO, "[%s] is not an encrypted share.", pInfo->szShareName);
            return 0;
        }
        // Stored as locked, it is called open only for its own key.
        if (KeyVerify(pInfo) != 0) {
            KIVO_LOG(LOG_DEBUG, "KeyVerify failed.");
            return -1;
        }
        pShare->statusFlags &= ~KIVO_SHARE_STATUS_LOCKED;
        return owned ? StoreRecord(pInfo->szShareName, pShare) : 0;
    }
    if (IsMountedAt(pShare->szPath)) {
        KVLIBC_ERR_SET(ERR_SHARE_MOUNT_POINTS);
        KIVO_LOG(LOG_ERR, "[%s] has another file system mounted on %s", pInfo->szShareName, pShare->szPath);
        return -1;
    }
    if (KeyVerify(pInfo) != 0) {
        KIVO_LOG(LOG_DEBUG, "KeyVerify failed.");
        return -1;
    }
    if (FolderPrepare(pInfo->szEncPath) != 0 || FolderPrepare(pShare->szPath) != 0)
        return -1;
    const int keyBytes = pShare->lenEncKey == 16 ? 16 : 32;
    // Clients would write plaintext into a bare folder: the share opens only
    // over a mount that is really there.
    if (Mount(pInfo->szEncPath, pShare->szPath, pInfo->szPassphrase, keyBytes) != 0 ||
        !LowerViewMountedAt(pShare->szPath, pInfo->szEncPath)) {
        if (KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        KIVO_LOG(LOG_ERR, "decrypt(%s) failed.", pInfo->szShareName);
        return -1;
    }
    pShare->statusFlags &= ~KIVO_SHARE_STATUS_LOCKED;
    return owned ? StoreRecord(pInfo->szShareName, pShare) : 0;
}

}  // namespace kivo::shareenc
