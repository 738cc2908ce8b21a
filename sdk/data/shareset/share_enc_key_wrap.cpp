/*
 * Writes a share's passphrase into its wrapped key file and looks after the backup beside it. The
 * mode decides what is stored: the passphrase as given, or its hashed form. Export mode leaves
 * early through WrapExport, which writes the file that ShareEncKeyExport sends. In the other modes
 * the size of an existing backup tells whether it holds a plain or a hashed key, and so whether it
 * is kept, replaced or deleted.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "share_enc_internal.h"

using namespace kivo::shareenc;

namespace {

// The export file lies in a folder everyone may write to: the wrap tool
// writes a fresh file of ours beside it (the sticky folder keeps others from
// swapping it), which is then renamed over whatever stood at the export
// path, so nothing planted there is written through.
int WrapExport(PKIVOSHAREENCINFO pInfo, const char *szPass, const char *szWrapPass)
{
    const std::string exportPath = std::string(SZF_SHARE_ENC_EXPORT) + pInfo->szShareName;
    std::string tmp = exportPath + ".XXXXXX";
    kivo::UniqueFd fd(mkstemp(tmp.data()));
    if (!fd) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        KIVO_LOG(LOG_ERR, "wrap key failed.");
        return -1;
    }
    // The wrap tool opens the file by name, so only the reserved name is needed from here on.
    fd.reset();
    kivo::ScopeExit drop([&] { unlink(tmp.c_str()); });
    // Mode 0600 is also what ShareEncKeyExport insists on before it sends the file.
    if (RunWrap(tmp.c_str(), szPass, szWrapPass) != 0 || chmod(tmp.c_str(), 0600) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        KIVO_LOG(LOG_ERR, "wrap key failed.");
        return -1;
    }
    // A failure here is not final, as the rename below decides. A folder at the export path makes
    // that rename fail, since a file cannot replace it.
    if (unlink(exportPath.c_str()) != 0 && errno != ENOENT && errno != EISDIR)
        KIVO_LOG(LOG_WARNING, "cannot remove %s, errno=%d/%m", exportPath.c_str(), errno);
    if (rename(tmp.c_str(), exportPath.c_str()) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        KIVO_LOG(LOG_ERR, "wrap key failed.");
        return -1;
    }
    // After the rename the temporary name no longer exists, so the cleanup has nothing left to
    // remove.
    drop.dismiss();
    std::snprintf(pInfo->szKeyFile, sizeof pInfo->szKeyFile, "%s", exportPath.c_str());
    return 0;
}

// Copies the key file to "<share>@<seconds>", for instance "photos@1700000000", the form
// ShareEncKeyBackupFind looks for. The flag only chooses the log line.
void BackupMake(const char *szKeyFile, const char *szShare, bool first)
{
    char backup[4096];
    std::snprintf(backup, sizeof backup, "%s/%s@%ld", SZD_SHARE_ENC_KEY_DIR, szShare, static_cast<long>(time(nullptr)));
    CopyFile(szKeyFile, backup);
    if (first)
        KIVO_LOG(LOG_INFO, "first mount enc share[%s], backup key file[%s]", szShare, backup);
    else
        KIVO_LOG(LOG_INFO, "share[%s] restore key file", szShare);
}

}  // namespace

extern "C" int ShareEncKeyWrap(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo || !pInfo->szShareName[0]) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *name = pInfo->szShareName;
    if (!pInfo->szKeyFile[0])
        std::snprintf(pInfo->szKeyFile, sizeof pInfo->szKeyFile, "%s", KeyFilePath(name).c_str());
    const int mode = pInfo->keyMode;
    char hashed[64] = "";
    Wipe wipeHashed(hashed, sizeof hashed);
    const char *pass = nullptr;
    switch (mode) {
    case SHARE_ENC_MODE_KEYFILE:
        // In this mode KeyVerify compares nothing: it unwraps the existing key and leaves its
        // passphrase in szPassphrase. The next case then hashes it, so a key stored plain is
        // written back hashed.
        if (KeyVerify(pInfo) != 0)
            return -1;
        [[fallthrough]];
    case SHARE_ENC_MODE_HASHED:
        if (ShareEncWrapPassGet(std::string(pInfo->szPassphrase, strnlen(pInfo->szPassphrase, sizeof pInfo->szPassphrase)).c_str(),
                                hashed, sizeof hashed) != 0)
            return -1;
        pass = hashed;
        break;
    case SHARE_ENC_MODE_PLAIN:
    case SHARE_ENC_MODE_EXPORT:
        pass = pInfo->szPassphrase;
        break;
    default:
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // This copy is bounded and ends in a terminator, which the tool calls need, even where
    // szPassphrase is filled to its last byte.
    std::string passCopy(pass, strnlen(pass, sizeof pInfo->szPassphrase));
    Wipe wipeCopy(passCopy.data(), passCopy.size());
    if (KeyDirPrepare() != 0)
        return -1;
    // Export returns before the backup handling, so the share's own key and backup stay as they
    // are.
    if (mode == SHARE_ENC_MODE_EXPORT)
        return WrapExport(pInfo, passCopy.c_str(), SaltString().c_str());

    char wrapPass[64];
    Wipe wipeWrap(wrapPass, sizeof wrapPass);
    if (ShareEncWrapPassGet(name, wrapPass, sizeof wrapPass) != 0)
        return -1;
    if (RunWrap(pInfo->szKeyFile, passCopy.c_str(), wrapPass) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        KIVO_LOG(LOG_ERR, "wrap key failed.");
        return -1;
    }

    char backup[4096];
    const int found = ShareEncKeyBackupFind(SZD_SHARE_ENC_KEY_DIR, name, backup, sizeof backup);
    if (found == 1) {
        const long long size = FileSize(backup);
        // The share is changing kind: key file mode over a plain backup goes from plain to hashed,
        // and plain mode over a hashed backup goes the other way. EnsureKeyFile would refuse the
        // old backup for its size, so a fresh copy replaces it.
        if ((mode == SHARE_ENC_MODE_KEYFILE && size == SHARE_ENC_KEY_SIZE_PLAIN) ||
            (mode == SHARE_ENC_MODE_PLAIN && size == SHARE_ENC_KEY_SIZE_HASHED)) {
            // The old backup goes before the new one is made, because a lookup returns the first
            // match and could pick the stale one.
            unlink(backup);
            BackupMake(pInfo->szKeyFile, name, false);
        } else if ((mode == SHARE_ENC_MODE_HASHED && size != SHARE_ENC_KEY_SIZE_HASHED) ||
                   (mode == SHARE_ENC_MODE_PLAIN && size != SHARE_ENC_KEY_SIZE_PLAIN)) {
            // The size fits neither the mode nor a change of kind, so the backup is dropped. No
            // new one is made in this call; a later wrap in plain or hashed mode that finds none
            // makes it.
            unlink(backup);
        }
    } else if (found == 0 && (mode == SHARE_ENC_MODE_PLAIN || mode == SHARE_ENC_MODE_HASHED)) {
        // Only a clean 0 leads here: a failed lookup returns -1 and makes no backup.
        BackupMake(pInfo->szKeyFile, name, true);
    }
    // The key and its backup are written by outside tools: one sync of their
    // file system puts both on disk with the key folder, before a share is
    // encrypted under them.
    if (kivo::SyncFileSystemOf(SZD_SHARE_ENC_KEY_DIR) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to sync %s, errno=%d/%m", SZD_SHARE_ENC_KEY_DIR, errno);
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
