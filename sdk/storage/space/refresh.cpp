/*
 * Builds an up-to-date space record from a parsed one. Refresh copies the plain fields, drops the
 * pointers shared with the source, reads the arrays again and, when asked, copies the volume group
 * through VgCopy. The rest is worked out from the new record in a fixed order: ContainerKind comes
 * first because Redundancy and DiskLocation read its result, and StatusFromArrays uses the arrays
 * just read. The parsed record is left unchanged, and the caller owns the new one.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_disk.h"
#include "kivo_external.h"

namespace kivo::storage::space {
namespace {

// -1 stands for a path of another form; ContainerKind then counts the array as low.
int MdNum(const RAID_INFO& r)
{
    int n = -1;
    return std::sscanf(r.szPath, "/dev/md%d", &n) == 1 ? n : -1;
}

bool AnyMemberPartition(const SPACE_INFO& s, int part)
{
    for (PRAID_LIST l = s.pRaids; l; l = l->pNext)
        for (PRAID_DISK_LIST d = l->pInfo ? l->pInfo->pDisks : nullptr; d; d = d->pNext) {
            DISK_PATH_INFO info;
            if (KIVODiskPathParse(d->szPath, &info) == 0 && info.partitionNum == part)
                return true;
        }
    return false;
}

// Array numbers are judged first, then the path. md2 with md101 gives 5 and md101 alone gives 4.
// With no number above 100, an md path gives 2, and a vg path is settled by the partition numbers
// of the members. Other paths go by the type of port the disk is on.
int ContainerKind(const SPACE_INFO& s)
{
    bool high = false, low = false;
    int arrays = 0;
    for (PRAID_LIST l = s.pRaids; l; l = l->pNext) {
        if (!l->pInfo)
            continue;
        ++arrays;
        (MdNum(*l->pInfo) > 100 ? high : low) = true;
    }
    if (high)
        return low ? 5 : 4;
    if (StartsWith(s.szPath, "/dev/md"))
        return 2;
    if (StartsWith(s.szPath, "/dev/vg")) {
        const RAID_INFO* first = s.pRaids ? s.pRaids->pInfo : nullptr;
        if (first && first->pDisks && AnyMemberPartition(s, 5))
            return 1;
        // Partition 5 on a member has already won by now; partition 3 counts only with a group and
        // more than one array.
        if (s.pVg && arrays > 1 && AnyMemberPartition(s, 3))
            return 6;
        return 2;
    }
    const DISK_PORT_TYPE port = KIVOExternalDiskPortCheck(s.szPath);
    return port == DISK_PORT_TYPE_UNKNOWN || port == DISK_PORT_TYPE_BOOT ? 2 : 3;
}

int Redundancy(const SPACE_INFO& s)
{
    // Only container kind 1 gets a value, taken from the first array: RAID 1 and 5 give 1, RAID 6
    // gives 2, other levels 0.
    if (s.containerKind != 1 || !s.pRaids || !s.pRaids->pInfo)
        return 0;
    const int level = s.pRaids->pInfo->level;
    if (level == RAID_LEVEL_1 || level == RAID_LEVEL_5)
        return 1;
    return level == RAID_LEVEL_6 ? 2 : 0;
}

void StatusFromArrays(PSPACE_INFO s, bool arraysLost)
{
    SPACE_STATUS st = {};
    // Arrays the file names but none of which runs: nothing of the space is there.
    if (arraysLost)
        st.flags |= SPACE_FLAG_CRASHED;
    for (PRAID_LIST l = s->pRaids; l; l = l->pNext) {
        const RAID_INFO* r = l->pInfo;
        if (!r)
            continue;
        // Each array takes one branch, in this rank: crashed, syncing, waiting, degraded. A
        // degraded array that is rebuilding therefore shows as progress and does not set the
        // degraded flag.
        if (r->status == RAID_STATUS_CRASHED) {
            st.flags |= SPACE_FLAG_CRASHED;
        } else if (r->sync.state == RAID_SYNC_RUNNING) {
            st.ullProgressDone += r->sync.ullDone;
            st.ullProgressTotal += r->sync.ullTotal;
        } else if (r->sync.state == RAID_SYNC_PENDING) {
            st.ullProgressTotal += r->sync.ullTotal;
        } else if (r->status == RAID_STATUS_DEGRADED) {
            st.flags |= SPACE_FLAG_DEGRADED;
        }
    }
    st.buildTask = -1;
    st.state = SPACE_STATE_MAPPED;
    // One array at 30 of 100 and a pending one of 100 give 30 of 200, and the space counts as
    // resyncing. The first array's level picks the task; a level outside these leaves it at -1.
    if (st.ullProgressTotal != 0) {
        st.state = SPACE_STATE_RESYNC;
        const int level = s->pRaids && s->pRaids->pInfo ? s->pRaids->pInfo->level : 0;
        if (level == RAID_LEVEL_1)
            st.buildTask = 12;
        else if (level == RAID_LEVEL_5 || level == RAID_LEVEL_6 || level == RAID_LEVEL_10)
            st.buildTask = 13;
    }
    if (s->pVg && !s->pVg->blNormal)
        st.flags |= SPACE_FLAG_VG_BAD;
    s->status = st;
}

void DiskLocation(PSPACE_INFO s)
{
    if (s->containerKind == 3) {
        s->diskLocation = SPACE_DISK_INTERNAL;
        return;
    }
    int internal = 0, ebox = 0;
    for (PRAID_LIST l = s->pRaids; l; l = l->pNext)
        for (PRAID_DISK_LIST d = l->pInfo ? l->pInfo->pDisks : nullptr; d; d = d->pNext) {
            DISK_PATH_INFO info;
            if (KIVODiskPathParse(d->szPath, &info) != 0) {
                KIVO_LOG(LOG_DEBUG, "Bad disk path: %s", d->szPath);
                continue;
            }
            if (info.diskKind == DISK_KIND_INTERNAL)
                ++internal;
            else if (info.diskKind == DISK_KIND_EBOX)
                ++ebox;
        }
    // With neither kind found, diskLocation keeps the value copied from the parsed record.
    if (internal && ebox)
        s->diskLocation = SPACE_DISK_INTERNAL_EBOX;
    else if (internal)
        s->diskLocation = SPACE_DISK_INTERNAL;
    else if (ebox)
        s->diskLocation = SPACE_DISK_EBOX;
    else
        KIVO_LOG(LOG_DEBUG, "Impossible!! internal/ebox disk Count are both 0");
}

// Lets an early return in Refresh release the half-built record.
struct SpaceDeleter {
    void operator()(SPACE_INFO* s) const { KIVOSpaceInfoListFree(s); }
};

}  // namespace

PLVM_VG_INFO VgCopy(const LVM_VG_INFO& vg)
{
    PLVM_VG_INFO c = KIVOLvmVgInfoAlloc();
    if (!c)
        return nullptr;
    // The new list is saved before memcpy overwrites its pointer. It is put back and pLVList
    // cleared before anything can fail, so that freeing c cannot reach the source's lists.
    PKVLIBSZLIST pvs = c->pPVList;
    std::memcpy(c, &vg, sizeof *c);
    c->references = 1;
    c->pPVList = pvs;
    c->pLVList = nullptr;
    for (int i = 0; vg.pPVList && i < vg.pPVList->nItem; ++i)
        if (KVLIBCSzListPush(&c->pPVList, KVLIBCSzListGet(vg.pPVList, i)) < 0) {
            KIVOLvmVgInfoFree(c);
            return nullptr;
        }
    if (vg.pLVList && !(c->pLVList = KIVOLvmLvInfoListDup(vg.pLVList))) {
        KIVOLvmVgInfoFree(c);
        return nullptr;
    }
    return c;
}

PSPACE_INFO Refresh(const SPACE_INFO& parsed, bool withGroup)
{
    std::unique_ptr<SPACE_INFO, SpaceDeleter> s(KIVOSpaceInfoAlloc());
    if (!s) {
        KIVO_LOG(LOG_ERR, "Failed to alloc for space '%s'(reference path: '%s'). errno=%m", parsed.szPath,
                 parsed.szReference);
        return nullptr;
    }
    std::memcpy(s.get(), &parsed, sizeof parsed);
    // memcpy also copied the source's pointers. They are cleared before any return, or the deleter
    // would work on lists that parsed still holds.
    s->pRaids = nullptr;
    s->pVg = nullptr;
    s->pNext = nullptr;

    int listed = 0;
    for (PRAID_LIST l = parsed.pRaids; l; l = l->pNext) {
        if (!l->pInfo)
            continue;
        ++listed;
        PRAID_INFO live = nullptr;
        // An array that cannot be read is left out but stays counted in listed; a count above 0
        // with an empty pRaids is how StatusFromArrays learns that all are lost.
        if (KIVORaidInfoGet(l->pInfo->szPath, &live) != 1)
            continue;
        CopyCut(live->szUUID, sizeof live->szUUID, l->pInfo->szUUID);
        if (KIVORaidListPush(&s->pRaids, live) != 0)
            KIVORaidInfoFree(live);
    }
    // Without the group pVg stays null, and ContainerKind and StatusFromArrays then see a space
    // with no group.
    if (withGroup && parsed.pVg) {
        if (!(s->pVg = VgCopy(*parsed.pVg)))
            return nullptr;
        for (PLVM_LV_INFO lv = s->pVg->pLVList; lv; lv = lv->pNext)
            KIVOSpaceDeviceSizeGet(lv->szMapperPath, &lv->ullSize);
    }
    // The reference can hold this placeholder; the container path takes its place.
    if (std::strcmp(s->szReference, "@storage_pool") == 0)
        CopyCut(s->szReference, sizeof s->szReference, s->szContainerPath);
    s->szSnapshotDev[0] = '\0';
    s->szTopDev[0] = '\0';

    s->ullSize = 0;
    switch (s->type) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        // Reads parsed.pVg, since s->pVg is null when withGroup is false.
        if (parsed.pVg)
            s->ullSize = parsed.pVg->ullTotalSize;
        else
            KIVOSpaceDeviceSizeGet(s->szPath, &s->ullSize);
        break;
    case SPACE_TYPE_POOL:
        // The copies for logical volumes take their volume's size instead.
        if (withGroup && parsed.pVg)
            s->ullSize = parsed.pVg->ullTotalSize;
        break;
    default:
        KIVO_LOG(LOG_ERR, "bad space type: %d", s->type);
    }
    s->containerKind = ContainerKind(*s);
    s->redundancy = Redundancy(*s);
    StatusFromArrays(s.get(), listed > 0 && !s->pRaids);
    DiskLocation(s.get());
    return s.release();
}

}  // namespace kivo::storage::space
