/*
 * Makes a folder at the given path, and either keeps a directory already there or removes it with
 * its content first.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

extern "C" int KIVOShareSetDestFolder(const char *szPath, int bKeepIfDir, int mode)
{
    if (!szPath || !*szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOShareCheckFolderState(szPath) == 1) {
        // A kept folder is left as it is: mode is not applied to it.
        if (bKeepIfDir)
            return 0;
        // 255: rm could not be started; a partial removal shows at the mkdir.
        const int status = KVLIBCExec("/bin/rm", "-Rf", szPath, nullptr, nullptr);
        if (status < 0 || status == 255) {
            KIVO_LOG(LOG_ERR, "Failed to rmdir : %s", szPath);
            KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
            return -1;
        }
    }
    if (::mkdir(szPath, static_cast<mode_t>(mode)) == 0)
        return 0;
    // Saved first, as setting the error code and logging may change errno before strerror reads
    // it.
    const int err = errno;
    KVLIBC_ERR_SET(err == ENOSPC ? ERR_NO_SPACE : ERR_MKDIR_FAILED);
    KIVO_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%s", szPath, std::strerror(err));
    return -1;
}
