/*
 * Takes a share out of encryption: it is locked, its lower folder is renamed onto the share path,
 * and then its key files are deleted. Each stage runs only after the one before it succeeded.
 * ShareEncDataRestore does the first two and leaves the keys alone.
 */
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "share_enc_internal.h"

namespace kivo::shareenc {

int ShareEncDataRestore(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo->szKeyFile[0])
        std::snprintf(pInfo->szKeyFile, sizeof pInfo->szKeyFile, "%s", KeyFilePath(pInfo->szShareName).c_str());
    if (KIVOShareEncryptionPathGet(pInfo) != 0) {
        KIVO_LOG(LOG_ERR, "get EncPath failed.");
        return -1;
    }
    // Locking unmounts the view and tries to remove the share folder. rename can replace a folder
    // only when it is empty and not a mount point, so this has to come first.
    if (ShareEncLock(pInfo) != 0)
        return -1;
    const char *folder = pInfo->pShare->szPath;
    if (rename(pInfo->szEncPath, folder) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        KIVO_LOG(LOG_ERR, "Rename [%s] to [%s] failed, errno=%d/%m", pInfo->szEncPath, folder, errno);
        return -1;
    }
    return 0;
}

int ShareEncKeyFilesDelete(const char *szName)
{
    int result = 0;
    char backup[4096];
    // Each pass deletes the entry it found, so the search ends at 0. A failed unlink must leave
    // the loop, because the same entry would be found again without end.
    while (ShareEncKeyBackupFind(SZD_SHARE_ENC_KEY_DIR, szName, backup, sizeof backup) == 1) {
        if (unlink(backup) != 0) {
            KIVO_LOG(LOG_ERR, "unlink(%s) failed. errno=%d/%m", backup, errno);
            result = -1;
            break;
        }
    }
    const std::string key = KeyFilePath(szName);
    // A key that is already gone counts as deleted, so the call can be repeated after a partial
    // failure.
    if (unlink(key.c_str()) != 0 && errno != ENOENT) {
        KIVO_LOG(LOG_ERR, "unlink(%s) failed. errno=%d/%m", key.c_str(), errno);
        result = -1;
    }
    // Gone for good only once the key folder is on disk.
    if (kivo::SyncFolderOf(key) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to sync the folder of %s, errno=%d/%m", key.c_str(), errno);
        result = -1;
    }
    if (result != 0)
        KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
    return result;
}

// The keys go last: removed before the data are back in the share folder,
// a failed rename would leave encrypted data that nothing can open.
int ShareEncKeyRemove(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo->pShare || !pInfo->szShareName[0]) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (ShareEncDataRestore(pInfo) != 0)
        return -1;
    return ShareEncKeyFilesDelete(pInfo->szShareName);
}

}  // namespace kivo::shareenc
