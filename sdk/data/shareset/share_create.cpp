/*
 * Creates a share: it refuses a name already in the database, makes the folder ready, does the
 * same for the lower folder of an encrypted share, and stores the record last, so a failed folder
 * step leaves no record behind. PrepareFolder does the directory work for both paths.
 */
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_share_enc.h"

namespace kivo::shareset {
namespace {

// A share folder: an existing directory is taken as it is; anything else at
// the path is a user's and is never removed for it.
bool PrepareFolder(const char *szPath)
{
    const int state = KIVOShareCheckFolderState(szPath);
    if (state < 0)
        return false;
    if (state == 0) {
        // State 0 covers both a missing path and one that is no directory. lstat tells them apart
        // and also sees a dangling link, which stat reports as missing.
        struct stat st;
        if (::lstat(szPath, &st) == 0) {
            KIVO_LOG(LOG_ERR, "Failed to mkdir , path=%s\n", szPath);
            KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
            return false;
        }
        // The umask can take bits from this mode, so the chmod below sets 0777 explicitly, for
        // existing directories too.
        if (::mkdir(szPath, 0777) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to mkdir , path=%s\n", szPath);
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return false;
        }
    }
    ::chmod(szPath, 0777);
    return true;
}

}  // namespace

int ShareCreate(PKIVOSHAREDB pShareDb, PKIVOSHARE pShare)
{
    PKIVOSHARE pExisting = nullptr;
    if (KIVOShareDBGet(pShareDb, pShare->szName, &pExisting) == 0) {
        KIVOShareFree(pExisting);
        KIVO_LOG(LOG_ERR, "Share named %s exised", pShare->szName);
        KVLIBC_ERR_SET(ERR_SHARE_EXISTS);
        return -1;
    }
    KIVOShareFree(pExisting);
    if (!PrepareFolder(pShare->szPath))
        return -1;
    if (pShare->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) {
        // A failure here is only logged; the creation goes on.
        if (ShareWriteBioCheckAndSet(pShare->szPath) != 0)
            KIVO_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", pShare->szPath);
        KIVOSHAREENCINFO enc{};
        enc.pShare = pShare;
        enc.keyBytes = static_cast<uint16_t>(pShare->lenEncKey);
        std::snprintf(enc.szShareName, sizeof enc.szShareName, "%s", pShare->szName);
        if (KIVOShareEncryptionAction(SHARE_ENC_PATH_GET, &enc) != 0) {
            KIVO_LOG(LOG_ERR, "get encpath [%s] failed.", pShare->szName);
            return -1;
        }
        if (!PrepareFolder(enc.szEncPath))
            return -1;
    }
    return KIVOShareDBSet(pShareDb, nullptr, pShare);
}

}  // namespace kivo::shareset
