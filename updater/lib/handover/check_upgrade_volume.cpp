/*
 * Looks at the volume only when there is an archive to move: first whether it is a folder, then
 * whether it can be written.
 */
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace updt::handover;

extern "C" int UPDTCheckUpgradeVolume(const char *szDir, const char *szVolume)
{
    if (!szDir || !szVolume) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Only the archive's move can fail the hand-over.
    if (!Exists(std::string(szDir) + "/" + SZF_UPDT_ARCHIVE))
        return 0;
    struct stat st;
    if (stat(szVolume, &st) != 0 || !S_ISDIR(st.st_mode)) {
        KIVO_LOG(LOG_ERR, "the volume [%s] is not a folder: %m", szVolume);
        KVLIBC_ERR_SET(ERR_NOT_A_DIRECTORY);
        return -1;
    }
    // Making an entry in a folder takes both write and search permission.
    if (access(szVolume, W_OK | X_OK) != 0) {
        // errno is read before the log call, which could change it.
        const bool readOnly = errno == EROFS;
        KIVO_LOG(LOG_ERR, "the volume [%s] cannot be written: %m", szVolume);
        KVLIBC_ERR_SET(readOnly ? ERR_READ_ONLY_FS : ERR_PERMISSION_DENIED);
        return -1;
    }
    return 0;
}
