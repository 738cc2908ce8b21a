/*
 * Empties a block for reuse and stamps it with the current version, keeping its UUID list
 * allocated.
 */
#include <cstring>

#include "kivo_space_block.h"

extern "C" void KIVOSpaceBlockReset(PKIVO_BLOCK pBlock)
{
    if (!pBlock)
        return;
    // Held aside because the memset would wipe the only pointer to the list.
    PKVLIBSZLIST uuids = pBlock->pRaidUUIDList;
    std::memset(pBlock, 0, sizeof *pBlock);
    pBlock->version = KIVO_BLOCK_VERSION;
    pBlock->pRaidUUIDList = uuids;
    if (uuids)
        KVLIBCSzListRemoveAll(uuids);
}
