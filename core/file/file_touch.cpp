#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KVLIBCFileTouch(const char *szPath)
{
    if (!szPath) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    if (stat(szPath, &st) == 0 && S_ISREG(st.st_mode))
        return 0;
    // Only a new file is made: nothing that exists is truncated, opened as a
    // device or FIFO, or created through a dangling link.
    kivo::UniqueFd fd(open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        KIVO_LOG(LOG_ERR, "file exist: %s, errno=%m", szPath);
        return -1;
    }
    return fd.close() == 0 ? 0 : -1;
}
