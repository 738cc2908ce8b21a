/*
 * Erases the block on the disks of a space through ForSpaceDisks. The lambda only drops the block
 * argument, which an erase does not need.
 */
#include "../util/internal.h"
#include "internal.h"

extern "C" int KIVOSpaceBlockRemove(const SPACE_INFO *pSpace)
{
    if (!pSpace) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return kivo::storage::spaceblock::ForSpaceDisks(
        pSpace, "remove kivo-block",
        [](PKVLIBSZLIST disks, const KIVO_BLOCK *) { return KIVOSpaceDiskBlockRemove(disks); }, nullptr);
}
