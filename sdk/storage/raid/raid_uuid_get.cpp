/*
 * Finds the UUID of an array by reading the superblock of the member that heads its disk list. The
 * result is 1 with szUUID filled, 0 when KIVORaidInfoGet returns 0, and -1 on an error.
 */
#include "../util/internal.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidUUIDGet(const char *szMdPath, char *szUUID, int cbUUID)
{
    if (!szMdPath || !szUUID || cbUUID <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PRAID_INFO info = nullptr;
    const int r = KIVORaidInfoGet(szMdPath, &info);
    if (r < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get RAID info [%s], ret = %d", szMdPath, r);
        return -1;
    }
    if (r == 0)
        return 0;
    if (!info->pDisks) {
        KIVORaidInfoFree(info);
        KVLIBC_ERR_SET(ERR_RAID_NO_MEMBERS);
        return -1;
    }
    // Zeroed first, because the superblock reader sets only the fields that mdadm prints.
    RAID_SB_INFO sb = {};
    const int s = KIVORaidSuperblockGet(info->pDisks->szPath, &sb);
    if (s != 1) {
        KIVO_LOG(LOG_ERR, "Disk [%s] in RAID [%s] has no RAID superblock, ret=%d", info->pDisks->szPath,
                 szMdPath, s);
        // Freed after the log call, which still reads the disk path from it.
        KIVORaidInfoFree(info);
        return -1;
    }
    kivo::storage::CopyCut(szUUID, static_cast<size_t>(cbUUID), sb.szUUID);
    KIVORaidInfoFree(info);
    return 1;
}
