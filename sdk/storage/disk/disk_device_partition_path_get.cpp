/*
 * Builds the full path of a partition by putting "/dev/" before the name from
 * KIVODiskDevicePartitionNameGet, whose limits on disk names therefore hold here too.
 */
#include <cstdio>

#include "../util/internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

extern "C" int KIVODiskDevicePartitionPathGet(const char *szDiskPath, int partNum, char *szPath, int cbPath)
{
    if (!szPath || cbPath <= 0 || !szDiskPath || partNum <= 0) {
        KIVO_LOG(LOG_ERR, "out put szPartitionPath can not be NULL and path length can't be zero");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Large enough for the longest name: 31 characters of disk, 10 digits and the terminator make
    // 42.
    char szName[64];
    if (KIVODiskDevicePartitionNameGet(szDiskPath, partNum, szName, sizeof szName) != 0) {
        KIVO_LOG(LOG_ERR, "fail to get device partition name");
        return -1;
    }
    const int n = std::snprintf(szPath, static_cast<size_t>(cbPath), "%s/%s", "/dev", szName);
    if (n < 0 || n >= cbPath) {
        // As with the name, a cut path could point to another partition, so none is left.
        szPath[0] = '\0';
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
