/*
 * Gives the number of members a level can lose, or -1 for an unknown level: 2 for a RAID 1 of 3
 * disks, and at best 2 for a RAID 10 of 4.
 */
#include "../util/internal.h"
#include "kivo_raid.h"

extern "C" int KIVORaidParityDiskCount(int level, int raidDisks)
{
    switch (level) {
    case RAID_LEVEL_0:
    case RAID_LEVEL_LINEAR:
        return 0;
    case RAID_LEVEL_1:
        return raidDisks - 1;
    case RAID_LEVEL_5:
        return 1;
    case RAID_LEVEL_6:
        return 2;
    case RAID_LEVEL_10:
        return raidDisks / 2;
    default:
        KIVO_LOG(LOG_ERR, "bad parameters: unknown raid level='%d'", level);
        return -1;
    }
}
