/*
 * Gives the fixed-block flash a new layout through the driver: first the unit total of the device,
 * then the units of each partition.
 */
#include <cerrno>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int UPDTMSysFormat(const uint32_t* pUnits, int count)
{
    // The driver call below takes the array without a count, so it must hold exactly
    // UPDT_MSYS_PARTS values.
    if (!pUnits || count != UPDT_MSYS_PARTS) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    updt::flash::FlashFd fd(PlatformFlashOpen(SZ_UPDT_MSYS_DEVICE, O_RDWR));
    if (!fd) {
        KIVO_LOG_FN(LOG_ERR, "failed to open /dev/mtd0, errno = %d", errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (PlatformFlashSetUnitTotal(fd.get(), UPDT_MSYS_UNITS) != 0) {
        KIVO_LOG_FN(LOG_ERR, "failed to format, errno = %d", errno);
        KVLIBC_ERR_SET(ERR_FORMAT_FAILED);
        return -1;
    }
    // If this fails, nothing here takes back the unit total set just before.
    if (PlatformFlashSetFixedParts(fd.get(), pUnits) != 0) {
        KIVO_LOG_FN(LOG_ERR, "failed to partition, errno = %d", errno);
        KVLIBC_ERR_SET(ERR_FORMAT_FAILED);
        return -1;
    }
    return 0;
}
