/*
 * Writes one block to the disks of a space by running KIVOSpaceDiskBlockSet through ForSpaceDisks,
 * whose answer is returned.
 */
#include "../util/internal.h"
#include "internal.h"

extern "C" int KIVOSpaceBlockSet(const SPACE_INFO *pSpace, const KIVO_BLOCK *pBlock)
{
    if (!pSpace || !pBlock) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return kivo::storage::spaceblock::ForSpaceDisks(pSpace, "set disk block", KIVOSpaceDiskBlockSet, pBlock);
}
