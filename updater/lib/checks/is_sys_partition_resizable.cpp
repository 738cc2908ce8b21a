#include "checks.h"
#include "kivo_cxx/log.h"
#include "kivo_partition.h"

extern "C" int IsSysPartitionResizable(long long llSectors)
{
    unsigned long long ullStart = 0;
    if (RCPartitionConfigs(3, "/dev/hda", &ullStart, nullptr) == ~0ULL) {
        KIVO_LOG(LOG_ERR, "RCPartitionConfigs(/dev/hda3) failed");
        return 0;
    }
    // Only a data partition that starts past the largest system layout
    // leaves room to grow partition 1 into.
    if (ullStart <= UPDT_SYSPART_DATA_START_MAX) {
        KIVO_LOG(LOG_ERR, "System Partition is not resizeable. (%llu)", ullStart);
        return 0;
    }
    return llSectors == UPDT_SYSPART_SMALL_SECTORS || llSectors == UPDT_SYSPART_MEDIUM_SECTORS;
}
