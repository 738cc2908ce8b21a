/*
 * Erases a whole MTD device: it opens the device, asks the driver for the size and erases from
 * offset 0 up to it. A failing step logs errno, records a code and returns -1.
 */
#include <cerrno>
#include <fcntl.h>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDErasePartition(const char* szDevice)
{
    // A null name becomes descriptor -1, so one branch handles it together with a failed open; the
    // recorded code tells them apart.
    updt::flash::FlashFd fd(szDevice ? PlatformFlashOpen(szDevice, O_RDWR) : -1);
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", __func__, __LINE__,
               szDevice ? szDevice : "(null)", errno);
        KVLIBC_ERR_SET(szDevice ? ERR_OPEN_FAILED : ERR_BAD_PARAMETERS);
        return -1;
    }
    KIVOMTD_INFO info = {};
    if (PlatformFlashGetInfo(fd.get(), &info) != 0) {
        syslog(LOG_ERR, "%s(%d): Could not get MTD device info for %s, errno = %d", __func__,
               __LINE__, szDevice, errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    const KIVOMTD_REGION region = {0, info.size};
    if (PlatformFlashErase(fd.get(), &region) != 0) {
        syslog(LOG_ERR, "Could not erase MTD device: %s, errno = %d\n", szDevice, errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
