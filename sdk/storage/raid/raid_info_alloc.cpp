/*
 * Allocates a zero-filled array record, which KIVORaidInfoFree releases; returns null when memory
 * runs out.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_raid.h"

extern "C" PRAID_INFO KIVORaidInfoAlloc(void)
{
    auto *p = static_cast<PRAID_INFO>(std::calloc(1, sizeof(RAID_INFO)));
    if (!p)
        KIVO_LOG(LOG_ERR, "Failed to alloc node name, errno=%m");
    return p;
}
