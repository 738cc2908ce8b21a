#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_copy.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KIVOOpenAndCheckIsRegular(const char *szPath, int flags, int mode, struct stat *pSt)
{
    if (!szPath || !pSt) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Checked before anything is read or written: a pipe would block the
    // open, and root writing through a planted link could reach any file.
    kivo::UniqueFd fd(open(szPath, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!fd) {
        const int e = errno;
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        errno = e;
        return -1;
    }
    if (fstat(fd.get(), pSt) != 0) {
        KIVO_LOG(LOG_ERR, "stat src: [%s] [(%d)%m]", szPath, errno);
        return -1;
    }
    if (!S_ISREG(pSt->st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fl = fcntl(fd.get(), F_GETFL);
    if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
        return -1;
    return fd.release();
}
