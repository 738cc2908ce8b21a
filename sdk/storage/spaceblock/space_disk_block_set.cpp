/*
 * Writes a block to the listed disks. KIVO_BLOCK_VERSION goes out as the version, whatever the
 * block's own field says.
 */
#include "../util/internal.h"
#include "internal.h"

extern "C" int KIVOSpaceDiskBlockSet(PKVLIBSZLIST pDisks, const KIVO_BLOCK *pBlock)
{
    if (!pDisks || !pBlock) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return kivo::storage::spaceblock::WriteDisks(pDisks, *pBlock, KIVO_BLOCK_VERSION);
}
