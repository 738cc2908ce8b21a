#include "../util/internal.h"
#include "kivo_raid.h"

extern "C" int KIVORaidRemove(const RAID_INFO *pInfo)
{
    if (!pInfo) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // The members carry the UUID only while the array runs.
    char szUUID[64] = {};
    const bool haveUUID = KIVORaidUUIDGet(pInfo->szPath, szUUID, sizeof szUUID) == 1;
    if (KIVORaidStop(pInfo->szPath) != 0)
        return -1;
    if (!haveUUID)
        return 0;
    KIVO_LOG(LOG_ERR, "[Info] clean RAID superblock of %s", pInfo->szPath);
    // A member left with its superblock brings the array back at the next boot.
    return KIVORaidCleanSuperblock(pInfo, szUUID) == 0 ? 0 : -1;
}
