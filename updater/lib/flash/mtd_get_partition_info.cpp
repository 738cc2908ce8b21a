/*
 * Reads the FIS directory of a device record by record up to the first one that starts with 0xFF.
 * Without a buffer it only counts, so that UPDTReadPartitionInfo can size one and call again. It
 * returns the number of entries and sets *pcbOut to their size in bytes; a failure leaves *pcbOut
 * alone.
 */
#include <cerrno>
#include <climits>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDGetPartitionInfo(const char* szDevice, FIS_IMAGE_DESC* pBuf, int cbBuf,
                                       int* pcbOut)
{
    if (!szDevice || !pcbOut || (pBuf && cbBuf <= 0) || (!pBuf && cbBuf != 0)) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const updt::flash::FlashFd fd =
        updt::flash::OpenPartition(szDevice, O_RDONLY, updt::flash::OpenLog::Unnamed, KIVO_LOG_SITE);
    if (!fd)
        return -1;
    int count = 0;
    for (;;) {
        unsigned char raw[FIS_IMAGE_DESC_SIZE];
        size_t have = 0;
        // The end of the device sets no errno, so an old value would otherwise show up in the log.
        errno = 0;
        // One read may give less than a record; keep going until it is full.
        while (have < sizeof raw) {
            const ssize_t n = PlatformFlashRead(fd.get(), raw + have, sizeof raw - have);
            if (n <= 0)
                break;
            have += static_cast<size_t>(n);
        }
        // Running out of data before the 0xFF record is a failure, even on a record boundary.
        if (have != sizeof raw) {
            KIVO_LOG_FN(LOG_ERR, "failed to read from %s(errno = %d)", szDevice, errno);
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        if (raw[0] == 0xFF)
            break;
        // Keeps count * FIS_IMAGE_DESC_SIZE within an int.
        if (count >= INT_MAX / FIS_IMAGE_DESC_SIZE) {
            KIVO_LOG_FN(LOG_ERR, "not enough memory");
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        if (pBuf) {
            // Room is checked before the entry is stored, never after.
            if (static_cast<long long>(count + 1) * FIS_IMAGE_DESC_SIZE > cbBuf) {
                KIVO_LOG_FN(LOG_ERR, "not enough memory");
                KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
                return -1;
            }
            updt::flash::DecodeFisEntry(raw, &pBuf[count]);
        }
        ++count;
    }
    *pcbOut = count * FIS_IMAGE_DESC_SIZE;
    return count;
}
