/*
 * Erases the block on the listed disks by writing a zeroed one over it, along the same path as a
 * set. The fresh block has an empty UUID list, so the write ends with a RAID count of 0.
 */
#include "../util/internal.h"
#include "internal.h"

extern "C" int KIVOSpaceDiskBlockRemove(PKVLIBSZLIST pDisks)
{
    if (!pDisks) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    PKIVO_BLOCK zero = KIVOSpaceBlockAlloc();
    if (!zero) {
        STORAGE_LOG(LOG_ERR, "Failed to alloc kivo block");
        return -1;
    }
    // Version 0 and zeros throughout: no reader finds a magic.
    const int r = kivo::storage::spaceblock::WriteDisks(pDisks, *zero, 0);
    if (r != 0)
        STORAGE_LOG(LOG_ERR, "Failed to clean kivo block");
    KIVOSpaceBlockFree(zero);
    return r;
}
