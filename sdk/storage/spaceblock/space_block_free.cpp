/*
 * Releases a block and the RAID UUID list it owns; null is accepted.
 */
#include <cstdlib>

#include "kivo_space_block.h"

extern "C" void KIVOSpaceBlockFree(PKIVO_BLOCK pBlock)
{
    if (!pBlock)
        return;
    KVLIBCSzListFree(pBlock->pRaidUUIDList);
    std::free(pBlock);
}
