#include <cerrno>
#include <fcntl.h>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDModifyPartitionSize(const char* szDevice, uint32_t start, uint32_t size)
{
    updt::flash::FlashFd fd(szDevice ? PlatformFlashOpen(szDevice, O_RDWR) : -1);
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", __func__, __LINE__,
               szDevice ? szDevice : "(null)", errno);
        KVLIBC_ERR_SET(szDevice ? ERR_OPEN_FAILED : ERR_BAD_PARAMETERS);
        return -1;
    }
    const KIVOMTD_EXTENT extent = {start, size};
    if (PlatformFlashSetExtent(fd.get(), &extent) != 0) {
        syslog(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevice, errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
