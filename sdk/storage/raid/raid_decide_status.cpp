/*
 * Judges the health of an array from its member list. The members in sync are held against
 * raid_disks, and the shortfall against what the level can lose according to
 * KIVORaidParityDiskCount.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVORaidDecideStatus(const mdu_array_info_t *pArray, const RAID_DISK_LIST *pDisks, int *pStatus)
{
    if (!pArray || !pStatus) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int members = 0, inSync = 0, crashed = 0;
    for (const RAID_DISK_LIST *d = pDisks; d; d = d->pNext) {
        ++members;
        if (d->status == RAID_DISK_IN_SYNC)
            ++inSync;
        else if (d->status == RAID_DISK_CRASHED)
            ++crashed;
    }
    const int bit = kivo::storage::raid::LevelBit(pArray->level);
    if (bit == 0) {
        KIVO_LOG(LOG_ERR, "unknown raid level: %d", pArray->level);
        // Recorded, so that no earlier code is taken for this failure.
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int tolerance = KIVORaidParityDiskCount(bit, pArray->raid_disks);
    // RAID 5 over 4 disks with 3 in sync misses 1 and tolerates 1: degraded. With 2 in sync it
    // misses 2: crashed.
    const int missing = pArray->raid_disks - inSync;
    // A single crashed member, or an empty list, decides the result whatever the level tolerates.
    if (members == 0 || crashed > 0)
        *pStatus = RAID_STATUS_CRASHED;
    else if (missing <= 0)
        *pStatus = RAID_STATUS_NORMAL;
    else if (missing <= tolerance)
        *pStatus = RAID_STATUS_DEGRADED;
    else
        *pStatus = RAID_STATUS_CRASHED;
    return 0;
}
