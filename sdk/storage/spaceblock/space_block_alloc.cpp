/*
 * Builds a zeroed block together with its RAID UUID list, or neither: if the list cannot be made,
 * the block is freed again and null comes back.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_space_block.h"

extern "C" PKIVO_BLOCK KIVOSpaceBlockAlloc(void)
{
    auto *b = static_cast<PKIVO_BLOCK>(std::calloc(1, sizeof(KIVO_BLOCK)));
    if (b && !(b->pRaidUUIDList = KVLIBCSzListAlloc(128))) {
        std::free(b);
        b = nullptr;
    }
    if (!b)
        STORAGE_LOG(LOG_ERR, "failed to alloc KIVO_BLOCK, errno=%m");
    return b;
}
