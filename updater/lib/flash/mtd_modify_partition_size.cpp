/*
 * Sets the start and size of a partition through the driver.
 */
#include <cerrno>
#include <fcntl.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDModifyPartitionSize(const char* szDevice, uint32_t start, uint32_t size)
{
    const updt::flash::FlashFd fd =
        updt::flash::OpenPartition(szDevice, O_RDWR, updt::flash::OpenLog::Named, KIVO_LOG_SITE);
    if (!fd)
        return -1;
    // Both values go to the driver as given, so the caller must have worked out an extent that
    // fits the flash.
    const KIVOMTD_EXTENT extent = {start, size};
    if (PlatformFlashSetExtent(fd.get(), &extent) != 0) {
        KIVO_LOG_BARE(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevice, errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
