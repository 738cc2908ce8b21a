/*
 * Turns running build jobs into space records and folds them into the list of mapped spaces.
 * BuildRecord fills a record from one job, with Progress reading how far the step has got and
 * JobArray describing the array being made. MergeBuildRecords then copies the status of each build
 * onto the mapped records it concerns, and moves unmatched records of spaces being created into
 * the mapped list. Test does the matching by type, beside a comparison of container paths for
 * pools.
 */
#include <cstring>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_disk.h"
#include "kivo_fs.h"
#include "kvlib_string.h"

namespace kivo::storage::space {
namespace {

// The step decides which tool is asked. A job with no building device returns early and leaves the
// progress untouched, for steps 8 to 13 too.
void Progress(const SPACE_BUILD_OBJECT& job, SPACE_STATUS* st)
{
    PKVLIBSZLIST devs = job.pBuildingDevices;
    const char* first = devs && devs->nItem > 0 ? KVLIBCSzListGet(devs, 0) : nullptr;
    if (!first)
        return;
    switch (job.step) {
    // The first entry can itself hold several devices parted by spaces. Their counts are added up,
    // so 10 of 50 and 20 of 50 give 30 of 100.
    case 2: {
        PKVLIBSZLIST parts = KVLIBCSzListAlloc(256);
        if (!parts || KVLIBCStrTok(first, " ", &parts) < 0) {
            KVLIBCSzListFree(parts);
            return;
        }
        for (int i = 0; i < parts->nItem; ++i) {
            unsigned long long done = 0, total = 0;
            if (KIVODiskDDProgressGet(KVLIBCSzListGet(parts, i), &done, &total) == 0) {
                st->ullProgressDone += done;
                st->ullProgressTotal += total;
            }
        }
        KVLIBCSzListFree(parts);
        break;
    }
    case 3:
    case 4:
    case 5:
        if (KIVORaidRebuildProgressGet(devs, &st->ullProgressDone, &st->ullProgressTotal) != 0)
            KIVO_LOG(LOG_ERR, "Failed to get RAID building status");
        break;
    case 6:
        KIVOFSMkfsStatusGet(first, &st->ullProgressDone, &st->ullProgressTotal);
        break;
    case 7: {
        // The fraction is dropped: 42.7 percent becomes 42 of 100.
        float percent = 0;
        if (KIVOFSExpandProgress(first, &percent) == 0) {
            st->ullProgressDone = static_cast<unsigned long long>(percent);
            st->ullProgressTotal = 100;
        }
        break;
    }
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        st->ullProgressDone = 1;
        break;
    default:
        break;
    }
}

void JobArray(const SPACE_BUILD_OBJECT& job, PSPACE_INFO s)
{
    PRAID_INFO r = KIVORaidInfoAlloc();
    if (!r) {
        KIVO_LOG(LOG_ERR, "failed to alloc RAID info");
        return;
    }
    const int n = job.pDisks ? job.pDisks->nItem : 0;
    r->level = job.raidLevel;
    // The spare is the last disk and does not count as an array member: 4 disks with a spare give
    // raidDisks 3, and index 3 is marked as the spare.
    r->raidDisks = job.blAddSpare ? n - 1 : n;
    for (int i = 0; i < n; ++i) {
        PRAID_DISK_LIST d = KIVORaidDiskListAlloc();
        if (!d) {
            KIVO_LOG(LOG_ERR, "failed to alloc, errno=%m");
            continue;
        }
        CopyCut(d->szPath, sizeof d->szPath, KVLIBCSzListGet(job.pDisks, i));
        d->status = job.blAddSpare && i == n - 1 ? RAID_DISK_SPARE : RAID_DISK_IN_SYNC;
        KIVORaidDiskListPush(&r->pDisks, d);
    }
    // The space holds the array once the push succeeds; if it fails, the array has to be freed
    // here.
    if (KIVORaidListPush(&s->pRaids, r) != 0)
        KIVORaidInfoFree(r);
}

bool SameRecordField(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The one test of a build record against a mapped one, by the build's type.
bool Test(const SPACE_INFO& b, const SPACE_INFO& m)
{
    switch (b.type) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
        return SameRecordField(b.szReference, m.szReference);
    case SPACE_TYPE_POOL:
        return SameRecordField(b.szPath, m.szPath);
    default:
        return false;
    }
}

void TakeStatus(PSPACE_INFO m, const SPACE_INFO& b)
{
    // The mapped record's flags outlast the copy unless the build brings flags of its own, so a
    // degraded space stays marked while a job runs on it.
    const int flags = m->status.flags;
    m->status = b.status;
    if (b.status.flags <= 0)
        m->status.flags = flags;
}

}  // namespace

PSPACE_INFO BuildRecord(const SPACE_BUILD_OBJECT& job)
{
    PSPACE_INFO s = KIVOSpaceInfoAlloc();
    if (!s) {
        KIVO_LOG(LOG_ERR, "Failed to alloc for space '%s'(type: '%d'). errno=%m", job.szPath, job.spaceType);
        return nullptr;
    }
    s->type = job.spaceType;
    s->status.state = SPACE_STATE_BUILDING;
    s->containerKind = job.deviceType;
    switch (job.spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        // These types fill no szPath, and MergeBuildRecords takes a record with an empty one for
        // no container. A pool is its own container, so it fills both from the same path.
        CopyCut(s->szReference, sizeof s->szReference, job.szPath);
        CopyCut(s->szContainerPath, sizeof s->szContainerPath, job.szPoolPath);
        break;
    case SPACE_TYPE_POOL:
        CopyCut(s->szPath, sizeof s->szPath, job.szPath);
        CopyCut(s->szContainerPath, sizeof s->szContainerPath, job.szPath);
        break;
    default:
        break;
    }
    s->status.buildTask = job.buildTask;
    s->status.step = job.step;
    s->status.builderPid = job.pid;
    // Tasks 3 and 14 alone set a flag; for the others the zero makes TakeStatus keep the mapped
    // record's flags.
    s->status.flags = job.buildTask == 3 || job.buildTask == 14 ? SPACE_FLAG_BUILDING : 0;
    Progress(job, &s->status);
    if (job.buildTask == 1 && (job.deviceType == 1 || job.deviceType == 2 || job.deviceType == 6))
        JobArray(job, s);
    return s;
}

void MergeBuildRecords(PSPACE_INFO* ppMapped, PSPACE_INFO* ppBuild)
{
    for (PSPACE_INFO b = *ppBuild; b; b = b->pNext)
        for (PSPACE_INFO m = *ppMapped; m; m = m->pNext) {
            // A pool under construction marks the pool and everything in it;
            // a build without a path names no container.
            const bool container = b->szPath[0] && SameRecordField(b->szPath, m->szContainerPath);
            if ((m->type == SPACE_TYPE_POOL && Test(*b, *m)) || container)
                TakeStatus(m, *b);
        }
    // Runs after the pool pass, so that a space's own job has the last word over the status its
    // pool's job gave it.
    for (PSPACE_INFO b = *ppBuild; b; b = b->pNext)
        for (PSPACE_INFO m = *ppMapped; m; m = m->pNext)
            if (m->type != SPACE_TYPE_POOL && Test(*b, *m))
                TakeStatus(m, *b);
    // pp points at the link that leads to b, so the head and later records are unlinked the same
    // way. After a move it stays put, since *pp already names the next record.
    PSPACE_INFO* pp = ppBuild;
    while (*pp) {
        PSPACE_INFO b = *pp;
        const bool creating = b->status.buildTask == 1 || b->status.buildTask == 2 || b->status.buildTask == 14;
        bool matched = false;
        for (PSPACE_INFO m = *ppMapped; m && !matched; m = m->pNext)
            matched = Test(*b, *m);
        // A space being created that is already mapped stays in *ppBuild; adding it would list the
        // same space twice.
        if (creating && !matched) {
            *pp = b->pNext;
            KIVOSpaceInfoPush(ppMapped, b);
            continue;
        }
        pp = &b->pNext;
    }
}

}  // namespace kivo::storage::space
