/*
 * Decides whether one space meets a filter. Each field set in the filter is a further condition,
 * and the first that fails ends the test with 0, so a filter with nothing set matches any space.
 * Text must be equal in full and in case.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_disk.h"
#include "kivo_space.h"

namespace {

bool SameFilterField(const char *a, const char *b)
{
    return std::strcmp(a, b) == 0;
}

bool ReferenceMatches(const SPACE_INFO &s, const char *ref)
{
    switch (s.type) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_SSD_CACHE:
        return SameFilterField(s.szReference, ref);
    case SPACE_TYPE_UNUSED:
        KIVO_LOG(LOG_ERR, "bad space type: %d", s.type);
        return false;
    // Pools land here, so a filter with a reference does not find them.
    default:
        return false;
    }
}

bool DiskMatches(const SPACE_INFO &s, const char *disk)
{
    switch (s.containerKind) {
    case 3: {
        // The partition number is taken off both paths, so a space on a partition matches when the
        // filter names the whole disk or another partition of it.
        char a[128], b[128];
        return KIVODiskPartitionNumRemove(s.szPath, a, sizeof a) == 0 &&
               KIVODiskPartitionNumRemove(disk, b, sizeof b) == 0 && SameFilterField(a, b);
    }
    case 1:
    case 2:
    case 4:
    case 5:
    case 6: {
        RAID_SEARCH_CRITERIA c = {};
        c.szPath = disk;
        c.pathKind = RAID_SEARCH_DISK_PATH;
        return KIVORaidListSearch(s.pRaids, &c, nullptr) == 1;
    }
    // For the remaining kinds the disk condition does not narrow the result.
    default:
        return true;
    }
}

bool MdMatches(const SPACE_INFO &s, const char *md)
{
    for (PRAID_LIST l = s.pRaids; l; l = l->pNext)
        if (l->pInfo && SameFilterField(l->pInfo->szPath, md))
            return true;
    return false;
}

}  // namespace

extern "C" int KIVOSpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pInfo)
{
    if (!pFilter || !pInfo)
        return 0;
    const SPACE_FILTER &f = *pFilter;
    const SPACE_INFO &s = *pInfo;
    if (f.szReference && !ReferenceMatches(s, f.szReference))
        return 0;
    if (f.szPath && !SameFilterField(s.szPath, f.szPath))
        return 0;
    if (f.szDiskPath && !DiskMatches(s, f.szDiskPath))
        return 0;
    if (f.szVGPath && !(s.pVg && SameFilterField(s.pVg->szPath, f.szVGPath)))
        return 0;
    if (f.szVGUUID && !(s.pVg && SameFilterField(s.pVg->szUUID, f.szVGUUID)))
        return 0;
    if (f.szMdPath && !MdMatches(s, f.szMdPath))
        return 0;
    // A space that is its own container never matches: this field finds the volumes inside a pool,
    // not the pool itself.
    if (f.szContainerPath && !(!SameFilterField(s.szContainerPath, s.szPath) && SameFilterField(s.szContainerPath, f.szContainerPath)))
        return 0;
    if (f.pState && s.status.state != *f.pState)
        return 0;
    // Types are single bits, so one mask can ask for several, such as volume and iSCSI together.
    if (f.pTypeMask && !(s.type & *f.pTypeMask))
        return 0;
    return 1;
}
