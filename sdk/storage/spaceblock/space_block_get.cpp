/*
 * Reads the block of a space from the first disk that holds one: 1 when found, 0 when none is.
 * Container kind 3 reads the space's own path and passes that answer on, -1 included. Otherwise
 * the RAIDs are tried in list order, and a failing one is logged and passed over.
 */
#include "../util/internal.h"
#include "kivo_space_block.h"

extern "C" int KIVOSpaceBlockGet(const SPACE_INFO *pSpace, PKIVO_BLOCK pBlock)
{
    if (!pSpace || !pBlock) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (pSpace->containerKind == 3)
        return KIVOSpaceDiskBlockGet(pSpace->szPath, pBlock);
    for (PRAID_LIST l = pSpace->pRaids; l; l = l->pNext) {
        if (!l->pInfo)
            continue;
        const int r = KIVOSpaceRaidBlockGet(l->pInfo, pBlock);
        if (r == 1)
            return 1;
        if (r < 0)
            STORAGE_LOG(LOG_ERR, "failed to get RAID block of [%s]", l->pInfo->szPath);
    }
    return 0;
}
