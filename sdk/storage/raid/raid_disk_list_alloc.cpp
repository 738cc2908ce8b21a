/*
 * Allocates one zero-filled member node, or returns null after logging when memory runs out.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_raid.h"

extern "C" PRAID_DISK_LIST KIVORaidDiskListAlloc(void)
{
    auto *p = static_cast<PRAID_DISK_LIST>(std::calloc(1, sizeof(RAID_DISK_LIST)));
    if (!p)
        KIVO_LOG(LOG_DEBUG, "Failed to alloc disk list, errno = %m");
    return p;
}
