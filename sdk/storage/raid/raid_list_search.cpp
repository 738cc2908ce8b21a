/*
 * Finds the first array in a list that meets the search criteria. Path, partition number and sync
 * state are tried in that order, each later one only while nothing has matched, so they work as
 * alternatives and not as joint conditions. The record found still belongs to the list.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_disk.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

namespace {

// A pending sync counts like a running one. Levels other than 1, 5 and 6 never count, RAID 10
// included.
bool Resyncing(const RAID_INFO &r)
{
    return (r.sync.state == RAID_SYNC_RUNNING || r.sync.state == RAID_SYNC_PENDING) &&
           (r.level == RAID_LEVEL_1 || r.level == RAID_LEVEL_5 || r.level == RAID_LEVEL_6);
}

}  // namespace

extern "C" int KIVORaidListSearch(PRAID_LIST pList, const RAID_SEARCH_CRITERIA *pCriteria, PRAID_INFO *ppFound)
{
    if (!pCriteria) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const RAID_SEARCH_CRITERIA &c = *pCriteria;
    for (PRAID_LIST n = pList; n; n = n->pNext) {
        PRAID_INFO r = n->pInfo;
        if (!r) {
            KIVO_LOG(LOG_ERR, "RAID_INFO is NULL");
            continue;
        }
        bool match = false;
        if (c.szPath && c.pathKind == RAID_SEARCH_MD_PATH) {
            // The md path also filters: another array never matches.
            if (std::strcmp(r->szPath, c.szPath) != 0)
                continue;
            match = true;
        } else if (c.szPath && c.pathKind == RAID_SEARCH_DISK_PATH) {
            // A miss is not final here, unlike with the md path: the criteria below may still
            // match.
            match = KIVORaidDiskListSearch(r->pDisks, c.szPath, nullptr) == 1;
        }
        if (!match && c.pPartNum) {
            DISK_PATH_INFO info;
            // The first member stands for the whole array. Without a usable path the array is
            // skipped, and its sync state is not tried.
            if (!r->pDisks || KIVODiskPathParse(r->pDisks->szPath, &info) != 0) {
                KIVO_LOG(LOG_ERR, "Failed to parse disk path: %s", r->pDisks ? r->pDisks->szPath : "");
                continue;
            }
            match = info.partitionNum == *c.pPartNum;
        }
        if (!match && c.pSyncState) {
            // 0 asks for arrays without a sync and 1 for resyncing ones; other values match
            // nothing.
            if (*c.pSyncState == 0)
                match = r->sync.state == RAID_SYNC_NONE;
            else if (*c.pSyncState == 1)
                match = Resyncing(*r);
        }
        if (match) {
            if (ppFound)
                *ppFound = r;
            return 1;
        }
    }
    return 0;
}
