/*
 * Gives a disk's size in whole 512-byte sectors, so 1300 bytes are 2. The result is that of
 * BlockDeviceBytes, and *pullSectors is written only when it is 1.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

extern "C" int KIVODiskSizeGet(const char *szDevPath, unsigned long long *pullSectors)
{
    if (!szDevPath || !pullSectors) {
        KIVO_LOG(LOG_ERR, "bad paramters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    unsigned long long bytes = 0;
    const int r = kivo::storage::BlockDeviceBytes(szDevPath, &bytes);
    if (r == 1)
        *pullSectors = bytes / 512;
    else if (r < 0)
        KVLIBC_ERR_SET(ERR_IO);
    return r;
}
