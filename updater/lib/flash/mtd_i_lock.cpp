/*
 * Locks or unlocks a whole MTD device for KIVOMTDLockPartition and KIVOMTDUnlockPartition, over
 * the size the driver reports.
 */
#include <cerrno>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDILock(const char* szDevice, int fLock)
{
    updt::flash::FlashFd fd;
    KIVOMTD_INFO info;
    if (!updt::flash::OpenWithInfo(szDevice, KIVO_LOG_SITE, &fd, &info))
        return -1;
    const KIVOMTD_REGION region = {0, info.size};
    // Only 1 locks; any other value unlocks.
    const int rc = fLock == 1 ? PlatformFlashLock(fd.get(), &region)
                              : PlatformFlashUnlock(fd.get(), &region);
    if (rc != 0) {
        KIVO_LOG_BARE(LOG_ERR, "Could not lock/unlock MTD device: %s, errno = %d\n", szDevice, errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
