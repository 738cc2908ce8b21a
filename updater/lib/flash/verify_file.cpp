#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// Reads exactly cb bytes from the partition unless it fails or ends.
size_t ReadFull(int fd, char* p, size_t cb)
{
    size_t have = 0;
    while (have < cb) {
        const ssize_t n = PlatformFlashRead(fd, p + have, cb - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    return have;
}

}  // namespace

extern "C" int UPDTVerifyFile(const char* szSource, const char* szDevice, int64_t size, int64_t chunk)
{
    kivo::UniqueFd in;
    updt::flash::FlashFd dev;
    kivo::CPtr<char> want;
    const kivo::LogSite site = KIVO_LOG_SITE;
    if (!updt::flash::OpenForTransfer(szSource, szDevice, O_RDONLY, size, chunk, site, &in, &dev, &want))
        return -1;
    kivo::CPtr<char> have(static_cast<char*>(std::malloc(static_cast<size_t>(chunk))));
    if (!have) {
        KIVO_LOG_FILE_FN(LOG_ERR, "malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(chunk), errno,
                         strerror(errno));
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int64_t checked = 0;
    while (checked < size) {
        const size_t cb = static_cast<size_t>(std::min(chunk, size - checked));
        const ssize_t n = updt::flash::ReadSource(in.get(), want.get(), cb, szSource, site);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        errno = 0;
        if (ReadFull(dev.get(), have.get(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
            KIVO_LOG_FILE_FN(LOG_ERR, "read file [%s] error: (%d) %s.", szDevice, errno,
                             strerror(errno));
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        if (std::memcmp(want.get(), have.get(), static_cast<size_t>(n)) != 0) {
            KIVO_LOG_FILE_FN(LOG_ERR, "[%s] and [%s] differ in the chunk at offset %lld.", szSource,
                             szDevice, static_cast<long long>(checked));
            KVLIBC_ERR_SET(ERR_IO);
            return -1;
        }
        checked += n;
        gDoneBytes += static_cast<uint64_t>(n);
        updt::flash::WriteProgress();
    }
    return updt::flash::CheckWhole(checked, size, szSource, site) ? 0 : -1;
}
