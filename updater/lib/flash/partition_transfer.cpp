/*
 * Holds the steps for moving an image between a file and a partition. MatchesPartition shows the
 * order: OpenForTransfer once, ReadSource for each chunk, and CheckWhole at the end to catch a
 * file that stopped short.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace updt::flash {

// The three results are set only after both opens and the allocation have worked; on failure they
// keep their old values.
bool OpenForTransfer(const char* szSource, const char* szDevice, int devFlags, int64_t size,
                     int64_t chunk, const kivo::LogSite& site, kivo::UniqueFd* pIn, FlashFd* pDev,
                     kivo::CPtr<char>* pBuf)
{
    if (!szSource || !szDevice || size <= 0 || chunk <= 0) {
        KVLIBCErrSet(ERR_BAD_PARAMETERS, site.file, site.line);
        return false;
    }
    // The image is copied as it was planned: never through a link laid since.
    kivo::UniqueFd in(::open(szSource, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The kind is then checked
    // on the open descriptor, so it holds for the very file that will be read.
    if (in && (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        in.reset();
        // A file of the wrong kind opened without error, so the shared message below needs an
        // errno of its own. It is set after the reset, which may change errno.
        errno = EINVAL;
    }
    if (!in) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "open [%s] error: (%d) %s.",
                            szSource, errno, strerror(errno));
        KVLIBCErrSet(ERR_OPEN_FAILED, site.file, site.line);
        return false;
    }
    FlashFd dev = OpenPartition(szDevice, devFlags, OpenLog::Transfer, site);
    if (!dev)
        return false;
    kivo::CPtr<char> buf(static_cast<char*>(std::malloc(static_cast<size_t>(chunk))));
    if (!buf) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "malloc [%zd] fail: (%d) %s.",
                            static_cast<ssize_t>(chunk), errno, strerror(errno));
        KVLIBCErrSet(ERR_OUT_OF_MEMORY, site.file, site.line);
        return false;
    }
    *pIn = std::move(in);
    *pDev = std::move(dev);
    *pBuf = std::move(buf);
    return true;
}

ssize_t ReadSource(int fd, char* p, size_t cb, const char* szSource, const kivo::LogSite& site)
{
    ssize_t n;
    // Only an interrupted read is repeated. A short count goes back as it is, and 0 means the end
    // of the file.
    do
        n = ::read(fd, p, cb);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                            "read file [%s] error: (%d) %s.", szSource, errno, strerror(errno));
        KVLIBCErrSet(ERR_READ_FAILED, site.file, site.line);
    }
    return n;
}

bool CheckWhole(int64_t done, int64_t size, const char* szSource, const kivo::LogSite& site)
{
    // With size 5000 and a file of 4096 bytes, done stops at 4096 and the transfer fails.
    if (done == size)
        return true;
    // A short image is no image: it must not be verified and recorded.
    KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                        "read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szSource,
                        static_cast<long long>(done), static_cast<long long>(size), errno,
                        strerror(errno));
    KVLIBCErrSet(ERR_READ_FAILED, site.file, site.line);
    return false;
}

}  // namespace updt::flash
