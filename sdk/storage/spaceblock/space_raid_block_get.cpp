/*
 * Tries the members of a RAID in list order until one yields a block. A disk that fails is logged
 * and passed over, so the answer is 0 even when no member could be read; -1 is for bad parameters
 * only.
 */
#include "../util/internal.h"
#include "kivo_space_block.h"

extern "C" int KIVOSpaceRaidBlockGet(const RAID_INFO *pRaid, PKIVO_BLOCK pBlock)
{
    if (!pRaid || !pBlock) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    for (const RAID_DISK_LIST *d = pRaid->pDisks; d; d = d->pNext) {
        const int r = KIVOSpaceDiskBlockGet(d->szPath, pBlock);
        if (r == 1)
            return 1;
        if (r < 0)
            STORAGE_LOG(LOG_ERR, "Failed to get KIVO-block of '%s'", d->szPath);
    }
    return 0;
}
