/*
 * Checks a passphrase against the one held in a share's key file, or takes the stored one out.
 * KeyVerify settles the mode, gets the wrapping passphrase, lets EnsureKeyFile restore a lost key,
 * and unwraps it. Plain and hashed modes then compare, while key file and export modes copy the
 * stored text into szPassphrase. Export mode goes on to run KeyVerify a second time against the
 * share's own key.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "share_enc_internal.h"

using namespace kivo::shareenc;

namespace {

// The backup is restored only where its size is that of the mode's kind.
bool Fits(int mode, long long size)
{
    return (mode == SHARE_ENC_MODE_PLAIN && size == SHARE_ENC_KEY_SIZE_PLAIN) ||
           (mode == SHARE_ENC_MODE_HASHED && size == SHARE_ENC_KEY_SIZE_HASHED);
}

// Tells from the auto-decrypt flag how the key is stored: plain when set, hashed otherwise. The
// caller's record is used when there is one; otherwise the share is read by name and freed here.
// Returns -1 when it cannot be read.
int ModeOfShare(PKIVOSHAREENCINFO pInfo)
{
    if (pInfo->pShare)
        return (pInfo->pShare->statusFlags & KIVO_SHARE_STATUS_AUTO_DECRYPT) ? SHARE_ENC_MODE_PLAIN
                                                                              : SHARE_ENC_MODE_HASHED;
    PKIVOSHARE pShare = nullptr;
    if (KIVOShareGet(pInfo->szShareName, &pShare) != 0) {
        KIVOShareFree(pShare);
        KIVO_LOG(LOG_ERR, "ShareGet(%s) failed, kivoerr=0x%04X", pInfo->szShareName, KVLIBCErrGet());
        return -1;
    }
    const int mode = (pShare->statusFlags & KIVO_SHARE_STATUS_AUTO_DECRYPT) ? SHARE_ENC_MODE_PLAIN
                                                                            : SHARE_ENC_MODE_HASHED;
    KIVOShareFree(pShare);
    return mode;
}

// The key file of the share, put back from a backup of the mode's size when
// it is missing or of the wrong size: false (no key) when none fits.
bool EnsureKeyFile(int mode, const char *name, const char *keyFile)
{
    char backup[4096] = "";
    const bool hasBackup = ShareEncKeyBackupFind(SZD_SHARE_ENC_KEY_DIR, name, backup, sizeof backup) == 1;
    // A size of -1 stands for no file and matches neither kind.
    const long long backupSize = hasBackup ? FileSize(backup) : -1;
    const long long keySize = FileSize(keyFile);

    if (keySize < 0) {
        // Without a key to compare with, any passphrase would be taken and
        // the share mounted with a wrong key: only a fitting backup helps.
        if (mode != SHARE_ENC_MODE_PLAIN && mode != SHARE_ENC_MODE_HASHED) {
            KIVO_LOG(LOG_ERR, "%s not found", keyFile);
            KVLIBC_ERR_SET(ERR_SHARE_ENC_NO_KEY);
            return false;
        }
        if (!hasBackup || !Fits(mode, backupSize)) {
            KIVO_LOG(LOG_ERR, "%s not found", keyFile);
            KVLIBC_ERR_SET(ERR_SHARE_ENC_NO_KEY);
            return false;
        }
        if (!CopyFile(backup, keyFile)) {
            KIVO_LOG(LOG_ERR, "failed to dump [%s] back", backup);
            KVLIBC_ERR_SET(ERR_SHARE_ENC_NO_KEY);
            return false;
        }
        KIVO_LOG(LOG_WARNING, "[%s] not found, dump [%s] back", keyFile, backup);
    } else if (hasBackup && (mode == SHARE_ENC_MODE_PLAIN || mode == SHARE_ENC_MODE_HASHED) &&
               !Fits(mode, keySize) && Fits(mode, backupSize)) {
        // A failed copy is only logged here, and the caller goes on to the unwrap, which decides
        // whether the key file is usable.
        if (CopyFile(backup, keyFile))
            KIVO_LOG(LOG_WARNING, "[%s:%lld] size error! dump [%s] back", keyFile, keySize, backup);
        else
            KIVO_LOG(LOG_ERR, "[%s:%lld] size error! failed to dump [%s] back", keyFile, keySize, backup);
    }
    // A key of the wrong size without a fitting backup also ends up here and is tried as it is.
    return true;
}

// A passphrase given for a stored one, itself or hashed: 0, or -1 (bad key).
int MatchPassphrase(int mode, const std::string &given, const std::string &stored)
{
    char hashed[64] = "";
    Wipe wipeHashed(hashed, sizeof hashed);
    const char *expect = given.c_str();
    // In hashed mode the key file holds the output of ShareEncWrapPassGet, as ShareEncKeyWrap
    // stored it, so the given passphrase takes the same way before the two are compared.
    if (mode == SHARE_ENC_MODE_HASHED) {
        if (ShareEncWrapPassGet(given.c_str(), hashed, sizeof hashed) != 0)
            return -1;
        expect = hashed;
    }
    if (stored != expect) {
        KVLIBC_ERR_SET(ERR_SHARE_ENC_BAD_KEY);
        return -1;
    }
    // ShareEncUnlock sets its own error after a failed mount only when the code is 0, so an old
    // code left standing here would be reported instead.
    KVLIBCErrSetCode(0);
    return 0;
}

}  // namespace

extern "C" int KeyVerify(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo || !pInfo->szShareName[0] || pInfo->keyMode < SHARE_ENC_MODE_AUTO ||
        pInfo->keyMode > SHARE_ENC_MODE_EXPORT) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *name = pInfo->szShareName;
    // A path set by the caller is kept, which is how an imported file is checked instead of the
    // share's own key.
    if (!pInfo->szKeyFile[0])
        std::snprintf(pInfo->szKeyFile, sizeof pInfo->szKeyFile, "%s", KeyFilePath(name).c_str());
    int mode = pInfo->keyMode;
    if (mode == SHARE_ENC_MODE_AUTO && (mode = ModeOfShare(pInfo)) < 0)
        return -1;

    char wrapPass[64];
    Wipe wipeWrap(wrapPass, sizeof wrapPass);
    // An export file is wrapped under the salt string rather than a passphrase derived from the
    // share name, matching what ShareEncKeyWrap does in this mode.
    if (mode == SHARE_ENC_MODE_EXPORT)
        std::snprintf(wrapPass, sizeof wrapPass, "%s", SaltString().c_str());
    else if (ShareEncWrapPassGet(name, wrapPass, sizeof wrapPass) != 0)
        return -1;

    const char *keyFile = pInfo->szKeyFile;
    if (!EnsureKeyFile(mode, name, keyFile))
        return -1;

    std::string stored;
    // The string is still empty here and gets its buffer later, so the wipe keeps a reference and
    // reads address and size at the end. Wipe would have fixed both now.
    struct WipeString {
        std::string& s;
        ~WipeString() { explicit_bzero(s.data(), s.size()); }
    } wipeStored{stored};
    const int rc = RunUnwrap(keyFile, wrapPass, &stored);
    if (rc < 0) {
        KIVO_LOG(LOG_ERR, "popen failed.");
        return -1;
    }
    if (rc > 0) {
        KVLIBC_ERR_SET(ERR_SHARE_ENC_BAD_KEY);
        KIVO_LOG(LOG_ERR, "unwrap [%s] failed, errno=%d/%m", keyFile, errno);
        return -1;
    }

    // The length is bounded by the field, so a passphrase that fills it without a terminator is
    // not read past its end.
    const std::string given(pInfo->szPassphrase, strnlen(pInfo->szPassphrase, sizeof pInfo->szPassphrase));
    switch (mode) {
    case SHARE_ENC_MODE_PLAIN:
    case SHARE_ENC_MODE_HASHED:
        return MatchPassphrase(mode, given, stored);
    default:
        break;
    }
    // Equal size is refused too, because the copy below takes one byte more for the terminator.
    if (stored.size() >= sizeof pInfo->szPassphrase) {
        KVLIBC_ERR_SET(ERR_SHARE_ENC_BAD_KEY);
        return -1;
    }
    std::memcpy(pInfo->szPassphrase, stored.c_str(), stored.size() + 1);
    if (mode == SHARE_ENC_MODE_KEYFILE)
        return 0;
    // An imported key: it becomes the share's own once it matches.
    unlink(keyFile);
    // keyFile points into this field. Emptying it makes the second pass fill in the share's own
    // key path.
    pInfo->szKeyFile[0] = '\0';
    const int saved = pInfo->keyMode;
    // Auto mode resolves to plain or hashed, and both return from the switch, so the call nests
    // only once. The caller's mode is put back whatever the result.
    pInfo->keyMode = SHARE_ENC_MODE_AUTO;
    const int result = KeyVerify(pInfo);
    pInfo->keyMode = saved;
    return result;
}
