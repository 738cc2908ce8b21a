#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int UPDTCopyFile(const char* szSource, const char* szDevice, int64_t size, int64_t chunk)
{
    if (!szSource || !szDevice || size <= 0 || chunk <= 0)
        return -1;
    kivo::UniqueFd in(::open(szSource, O_RDONLY | O_CLOEXEC));
    if (!in) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__,
               szSource, errno, strerror(errno));
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    updt::flash::FlashFd out(PlatformFlashOpen(szDevice, O_WRONLY));
    if (!out) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__,
               szDevice, errno, strerror(errno));
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    kivo::CPtr<char> buf(static_cast<char*>(std::malloc(static_cast<size_t>(chunk))));
    if (!buf) {
        syslog(LOG_ERR, "%s:%d(%s) malloc [%zd] fail: (%d) %s.", __FILE_NAME__, __LINE__, __func__,
               static_cast<ssize_t>(chunk), errno, strerror(errno));
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int64_t copied = 0;
    // Never past the planned size: the plan and the directory know no more.
    while (copied < size) {
        const size_t want = static_cast<size_t>(std::min(chunk, size - copied));
        const ssize_t n = ::read(in.get(), buf.get(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            syslog(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", __FILE_NAME__, __LINE__,
                   __func__, szSource, errno, strerror(errno));
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        if (n == 0)
            break;
        const ssize_t w = PlatformFlashWrite(out.get(), buf.get(), static_cast<size_t>(n));
        if (w != n) {
            syslog(LOG_ERR, "%s:%d(%s) write file [%s] error: (%d) %s.", __FILE_NAME__, __LINE__,
                   __func__, szDevice, errno, strerror(errno));
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
        copied += n;
        gDoneBytes += static_cast<uint64_t>(n);
        updt::flash::WriteProgress();
    }
    // A short image is no image: it must not be verified and recorded.
    if (copied != size) {
        syslog(LOG_ERR, "%s:%d(%s) read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.",
               __FILE_NAME__, __LINE__, __func__, szSource, static_cast<long long>(copied),
               static_cast<long long>(size), errno, strerror(errno));
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    if (out.close() != 0) {
        syslog(LOG_ERR, "%s:%d(%s) write file [%s] error: (%d) %s.", __FILE_NAME__, __LINE__,
               __func__, szDevice, errno, strerror(errno));
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
