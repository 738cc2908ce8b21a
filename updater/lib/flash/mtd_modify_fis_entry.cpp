/*
 * Hands one FIS entry to the driver through a device opened for reading and writing. The driver
 * gets a local copy, so the caller's entry stays unchanged.
 */
#include <cerrno>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOMTDModifyFISEntry(const char* szDevice, const KIVOMTD_FIS_ENTRY* pEntry)
{
    if (!szDevice || !pEntry) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const updt::flash::FlashFd fd =
        updt::flash::OpenPartition(szDevice, O_RDWR, updt::flash::OpenLog::Named, KIVO_LOG_SITE);
    if (!fd)
        return -1;
    // The driver looks the name up as a C string: never hand it an unended one.
    KIVOMTD_FIS_ENTRY entry = *pEntry;
    // A name that fills the whole field loses its last character; a shorter, ended one stays the
    // same.
    entry.name[sizeof entry.name - 1] = '\0';
    if (PlatformFlashSetFISEntry(fd.get(), &entry) != 0) {
        KIVO_LOG_FUNC(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevice,
                      errno);
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    return 0;
}
