/*
 * Moves the key file of a share to a new share name. The record in pShare still carries the old
 * name, while szShareName holds the new one. As the wrapping passphrase is derived from the name,
 * the key is first rewrapped, then synced and renamed; the backup follows the same path, and the
 * sync of the key folder comes last to cover both renames. Trouble with the backup is logged but
 * does not fail the call.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"
#include "share_enc_internal.h"

using namespace kivo::shareenc;

namespace {

// A backup left under the old name would be taken by a later share of that
// name: it follows the key, or goes.
void BackupRename(const char *szOld, const char *szNew, const char *szOldWrap, const char *szNewWrap)
{
    char stale[4096];
    // Backups already under the new name go first, so a later lookup cannot pick one of another
    // share. The lookup ignores case: from "Photos" to "photos" it would find this share's own
    // backup, so the loop is skipped then.
    while (KVLIBCUnicodeUTF8StrCaseCmp(szOld, szNew) != 0 &&
           ShareEncKeyBackupFind(SZD_SHARE_ENC_KEY_DIR, szNew, stale, sizeof stale) == 1) {
        if (unlink(stale) != 0)
            break;
    }
    char backup[4096];
    if (ShareEncKeyBackupFind(SZD_SHARE_ENC_KEY_DIR, szOld, backup, sizeof backup) != 1)
        return;
    // The search starts behind the folder and its slash, so only an '@' in the file name counts.
    // For "photos@1700000000" the stamp is "@1700000000", and a new name "pics" gives
    // "pics@1700000000".
    const char *stamp = std::strchr(backup + std::strlen(SZD_SHARE_ENC_KEY_DIR) + 1, '@');
    const std::string target = KeyFilePath(szNew) + stamp;
    if (RunRewrap(backup, szOldWrap, szNewWrap) != 0 || kivo::SyncPath(backup) != 0 ||
        rename(backup, target.c_str()) != 0) {
        KIVO_LOG(LOG_ERR, "Rename [%s] to [%s] failed, errno=%d/%m", backup, target.c_str(), errno);
        unlink(backup);
    }
}

}  // namespace

extern "C" int ShareEncKeyRename(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo || !pInfo->pShare || !pInfo->pShare->szName || !pInfo->pShare->szName[0] ||
        !pInfo->szShareName[0]) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *oldName = pInfo->pShare->szName;
    const char *newName = pInfo->szShareName;
    // The comparison is exact, so a change of case alone still goes through the whole rename.
    if (std::strcmp(oldName, newName) == 0)
        return 0;
    char oldWrap[64], newWrap[64];
    Wipe wipeOld(oldWrap, sizeof oldWrap), wipeNew(newWrap, sizeof newWrap);
    // Both wrapping passphrases are fetched before the key is touched, so a failure here changes
    // nothing on disk.
    if (ShareEncWrapPassGet(oldName, oldWrap, sizeof oldWrap) != 0 ||
        ShareEncWrapPassGet(newName, newWrap, sizeof newWrap) != 0)
        return -1;
    const std::string from = KeyFilePath(oldName), to = KeyFilePath(newName);
    if (RunRewrap(from.c_str(), oldWrap, newWrap) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        KIVO_LOG(LOG_ERR, "rewrap key failed.");
        return -1;
    }
    // The tool rewrites the key in place: its bytes go to disk before a
    // rename shows them under the share's new name.
    if (kivo::SyncPath(from.c_str()) != 0) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        KIVO_LOG(LOG_ERR, "Failed to sync %s, errno=%d/%m", from.c_str(), errno);
        return -1;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        KIVO_LOG(LOG_ERR, "Rename [%s] to [%s] failed, errno=%d/%m", from.c_str(), to.c_str(), errno);
        return -1;
    }
    BackupRename(oldName, newName, oldWrap, newWrap);
    if (kivo::SyncFolderOf(to) != 0) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        KIVO_LOG(LOG_ERR, "Failed to sync %s, errno=%d/%m", SZD_SHARE_ENC_KEY_DIR, errno);
        return -1;
    }
    return 0;
}
