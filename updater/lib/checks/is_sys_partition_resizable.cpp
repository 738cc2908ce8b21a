#include <syslog.h>

#include "checks.h"
#include "kivo_partition.h"

extern "C" int IsSysPartitionResizable(long long llSectors)
{
    unsigned long long ullStart = 0;
    if (RCPartitionConfigs(3, "/dev/hda", &ullStart, nullptr) == ~0ULL) {
        syslog(LOG_ERR, "%s:%d RCPartitionConfigs(/dev/hda3) failed", __FILE_NAME__, __LINE__);
        return 0;
    }
    // Only a data partition that starts past the largest system layout
    // leaves room to grow partition 1 into.
    if (ullStart <= UPDT_SYSPART_DATA_START_MAX) {
        syslog(LOG_ERR, "%s:%d System Partition is not resizeable. (%llu)", __FILE_NAME__,
               __LINE__, ullStart);
        return 0;
    }
    return llSectors == UPDT_SYSPART_SMALL_SECTORS || llSectors == UPDT_SYSPART_MEDIUM_SECTORS;
}
