/*
 * Builds a partition name from a disk and a partition number, without the folder: "/dev/sda" or
 * "sda" with 1 gives "sda1". The result is either complete or an error.
 */
#include <cstdio>
#include <string_view>

#include "../util/internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

using kivo::storage::StartsWith;

extern "C" int KIVODiskDevicePartitionNameGet(const char *szDiskPath, int partNum, char *szName, int cbName)
{
    if (!szName || cbName <= 0 || !szDiskPath || partNum <= 0) {
        KIVO_LOG(LOG_ERR, "out put szPartitionPath can not be NULL and path length can't be zero");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string_view disk(szDiskPath);
    if (StartsWith(disk, "/dev/"))
        disk.remove_prefix(5);
    // Tested after the prefix is gone, so "/dev/kivoboot" is refused as well.
    if (StartsWith(disk, "kivoboot")) {
        KIVO_LOG(LOG_ERR, "we don't generate kivoboot partition name here");
        return -1;
    }
    // A name cut to fit would be another device's (sda + 10 cut to sda1).
    if (disk.empty() || disk.size() > 31) {
        KIVO_LOG(LOG_ERR, "disk name [%s] too long", szDiskPath);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The precision passes the length of the view, which carries no terminator of its own by
    // contract.
    const int n = std::snprintf(szName, static_cast<size_t>(cbName), "%.*s%d", static_cast<int>(disk.size()),
                                disk.data(), partNum);
    if (n < 0 || n >= cbName) {
        // snprintf has already written the cut name, so it is wiped in case the caller overlooks
        // the error.
        szName[0] = '\0';
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
