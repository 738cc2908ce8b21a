#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDGetDeviceInfo(const char* szDevice, KIVOMTD_INFO* pInfo, int cbInfo)
{
    if (!szDevice || !pInfo || cbInfo < static_cast<int>(sizeof(KIVOMTD_INFO))) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    updt::flash::FlashFd fd(PlatformFlashOpen(szDevice, O_RDONLY));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", __func__, __LINE__, errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    std::memset(pInfo, 0, sizeof *pInfo);
    if (PlatformFlashGetInfo(fd.get(), pInfo) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to get mtd size, errno = %d", __func__, __LINE__, errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
