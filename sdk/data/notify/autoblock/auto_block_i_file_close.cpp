/*
 * Unlocks and closes a list descriptor; a failed unlock is only logged, and a negative fd is
 * returned unchanged.
 */
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include "kivo_autoblock.h"
#include "kivo_cxx/log.h"

extern "C" int AutoBlockIFileClose(int fd)
{
    if (fd < 0)
        return fd;
    if (::flock(fd, LOCK_UN) != 0)
        KIVO_LOG(LOG_ERR, "Fail to unlock autoblock file, errno=[%d/%m]", errno);
    return ::close(fd);
}
