/*
 * Gives a disk's size in units of 1048576 bytes, rounded down: 1572864 bytes give 1. The name
 * comes without "/dev/", and an absent disk is an error here, with the size left at 0.
 */
#include <string>

#include "internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

extern "C" int KIVODiskUSBGetInfo(const char *szDevName, unsigned long long *pullSizeMB)
{
    if (!szDevName || !pullSizeMB) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *pullSizeMB = 0;
    const std::string path = std::string("/dev/") + szDevName;
    unsigned long long bytes = 0;
    if (kivo::storage::BlockDeviceBytes(path.c_str(), &bytes) != 1) {
        KVLIBC_ERR_SET(ERR_IO);
        return -1;
    }
    *pullSizeMB = bytes >> 20;
    return 0;
}
