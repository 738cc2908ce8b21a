/*
 * Fills the caller's KIVOMTD_INFO with one driver query on a device opened read-only.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDGetDeviceInfo(const char* szDevice, KIVOMTD_INFO* pInfo, int cbInfo)
{
    // A buffer smaller than the structure is refused, because the whole structure is cleared and
    // filled below.
    if (!szDevice || !pInfo || cbInfo < static_cast<int>(sizeof(KIVOMTD_INFO))) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const updt::flash::FlashFd fd =
        updt::flash::OpenPartition(szDevice, O_RDONLY, updt::flash::OpenLog::Unnamed, KIVO_LOG_SITE);
    // OpenPartition has already logged and recorded the error.
    if (!fd)
        return -1;
    std::memset(pInfo, 0, sizeof *pInfo);
    if (PlatformFlashGetInfo(fd.get(), pInfo) != 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to get mtd size, errno = %d", errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
