/*
 * Asks the kernel for the size of a block device in bytes, through a read-only descriptor that
 * closes itself on each return path.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_space.h"
#include "kvlib_error.h"

extern "C" int KIVOSpaceDeviceSizeGet(const char *szDevPath, unsigned long long *pullBytes)
{
    if (!szDevPath || !pullBytes) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFd fd(::open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // Filled in a local first, so the caller's value stays untouched when the ioctl fails.
    unsigned long long bytes = 0;
    if (::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get size of device : %s , errno = %m", szDevPath);
        return -1;
    }
    *pullBytes = bytes;
    return 0;
}
