/*
 * Compares an image file with the content of a partition, chunk by chunk. OpenForTransfer supplies
 * both descriptors and the buffer for the file; a second buffer takes what the flash returns. The
 * result is true only once size bytes have compared equal. Failures are logged and recorded under
 * the caller's place in the code.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace updt::flash {
namespace {

// Reads exactly cb bytes from the partition unless it fails or ends.
size_t ReadFull(int fd, char* p, size_t cb)
{
    size_t have = 0;
    while (have < cb) {
        const ssize_t n = PlatformFlashRead(fd, p + have, cb - have);
        // A signal that interrupts the read is no error; any other failure, or the end, gives a
        // short count for the caller to judge.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    return have;
}

}  // namespace

bool MatchesPartition(const char* szSource, const char* szDevice, int64_t size, int64_t chunk,
                      bool bProgress, const kivo::LogSite& site)
{
    kivo::UniqueFd in;
    FlashFd dev;
    kivo::CPtr<char> want;
    if (!OpenForTransfer(szSource, szDevice, O_RDONLY, size, chunk, site, &in, &dev, &want))
        return false;
    kivo::CPtr<char> have(static_cast<char*>(std::malloc(static_cast<size_t>(chunk))));
    if (!have) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "malloc [%zd] fail: (%d) %s.",
                            static_cast<ssize_t>(chunk), errno, strerror(errno));
        KVLIBCErrSet(ERR_OUT_OF_MEMORY, site.file, site.line);
        return false;
    }
    int64_t checked = 0;
    while (checked < size) {
        // The last chunk shrinks to what is left: size 100000 with chunk 65536 compares 65536 and
        // then 34464 bytes.
        const size_t cb = static_cast<size_t>(std::min(chunk, size - checked));
        const ssize_t n = ReadSource(in.get(), want.get(), cb, szSource, site);
        if (n < 0)
            return false;
        // The file ended early; checked stays below size and CheckWhole turns that into a failure.
        if (n == 0)
            break;
        // ReadFull may stop at the end of the partition without setting errno, and the log must
        // not show an old one.
        errno = 0;
        // The file may give fewer than cb bytes. Reading exactly n from the flash keeps both sides
        // at the same offset.
        if (ReadFull(dev.get(), have.get(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
            KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                                "read file [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
            KVLIBCErrSet(ERR_READ_FAILED, site.file, site.line);
            return false;
        }
        if (std::memcmp(want.get(), have.get(), static_cast<size_t>(n)) != 0) {
            KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                                "[%s] and [%s] differ in the chunk at offset %lld.", szSource,
                                szDevice, static_cast<long long>(checked));
            KVLIBCErrSet(ERR_IO, site.file, site.line);
            return false;
        }
        checked += n;
        if (bProgress) {
            // Counts only bytes that matched, on top of what gDoneBytes already holds.
            gDoneBytes += static_cast<uint64_t>(n);
            WriteProgress();
        }
    }
    return CheckWhole(checked, size, szSource, site);
}

}  // namespace updt::flash
