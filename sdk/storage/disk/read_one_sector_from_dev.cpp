/*
 * Reads one 512-byte sector of a device into the caller's buffer, which must have room for all of
 * it. The name gets its "/dev/" prefix, the device is opened and positioned, and reads are
 * repeated until the sector is full. When reading fails midway, the buffer may already hold part
 * of the sector.
 */
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

// Sector 8388608 starts at byte 4294967296, the first offset that 32 bits cannot hold.
static_assert(sizeof(off_t) == 8, "built without large files: sectors past 4 GiB would wrap");

extern "C" int KIVOReadOneSectorFromDev(const char *szDev, unsigned int ulSector, void *pBuf)
{
    if (!szDev || !pBuf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string path = kivo::storage::WithDevPrefix(szDev);
    if (path.size() > 127) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        KIVO_LOG_FN(LOG_ERR, "failed to open device [%s] (errno = %d)", path.c_str(), errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // 64-bit offset: sectors past 4 GiB must not wrap onto the start of the disk.
    const off_t offset = static_cast<off_t>(ulSector) * 512;
    // A newly opened descriptor already stands at sector 0, so that one needs no seek.
    if (ulSector != 0 && ::lseek(fd.get(), offset, SEEK_SET) != offset) {
        KIVO_LOG_FN(LOG_ERR, "failed to seek device [%s] (errno = %d)", path.c_str(), errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    size_t got = 0;
    // One read may return less than asked: after 200 bytes the next asks for the other 312.
    while (got < 512) {
        const ssize_t n = ::read(fd.get(), static_cast<char *>(pBuf) + got, 512 - got);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the device stops the loop too, and the short count then makes the call fail.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got != 512) {
        KIVO_LOG_FN(LOG_ERR, "failed to read device [%s] (errno = %d)", path.c_str(), errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
