/*
 * Opens a file and locks it with flock, trying up to AUTOBLOCK_OPEN_TRIES times, a second apart.
 * The caller owns the returned descriptor and ends with AutoBlockIFileClose.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int AutoBlockIFileOpen(const char *szPath, int openFlags, int flockOp)
{
    kivo::autoblock::UmaskCleared umask;
    if (!szPath || openFlags < 0 || flockOp < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int attempt = 0; attempt < AUTOBLOCK_OPEN_TRIES; ++attempt) {
        if (attempt > 0)
            ::sleep(1);
        const int fd = ::open(szPath, openFlags | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Waiting will not create a missing file, so this error ends the tries at once.
            if (errno == ENOENT) {
                KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
                return -1;
            }
            continue;
        }
        // The tries bound the wait only if flockOp has LOCK_NB; otherwise flock itself blocks.
        if (::flock(fd, flockOp) == 0)
            return fd;
        ::close(fd);
    }
    KIVO_LOG(LOG_ERR, "Open and lock [%s] failed exceeds try count for %d(%m)", szPath, errno);
    KVLIBC_ERR_SET(ERR_LOCK_BUSY);
    return -1;
}
