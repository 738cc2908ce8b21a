/*
 * Copies a device path up to its first digit, 0 included: "/dev/sda1" becomes "/dev/sda" and
 * "/dev/md0" becomes "/dev/md".
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_disk.h"

extern "C" int KIVODiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath)
{
    if (!szPartPath || !szDiskPath || cbDiskPath <= 0) {
        KIVO_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    const size_t len = std::strlen(szPartPath);
    // The buffer must have room for the whole input: "/dev/sda12" needs 11 bytes although only 9
    // are written.
    if (static_cast<size_t>(cbDiskPath) < len + 1) {
        KIVO_LOG(LOG_ERR,
                 "buffer size of szDiskPath should be longer than string length of szPartPath");
        return -1;
    }
    size_t cut = 0;
    while (cut < len && !(szPartPath[cut] >= '0' && szPartPath[cut] <= '9'))
        ++cut;
    std::memcpy(szDiskPath, szPartPath, cut);
    szDiskPath[cut] = '\0';
    return 0;
}
