/*
 * Reports 1 only when the device opens and tells its size; absent and failing disks both give 0.
 */
#include "internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

extern "C" int KIVODiskIsExist(const char *szDevPath)
{
    if (!szDevPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    unsigned long long bytes = 0;
    return kivo::storage::BlockDeviceBytes(szDevPath, &bytes) == 1 ? 1 : 0;
}
