/*
 * Builds the list of spaces that match a filter from two sources: the mapping file, whose entries
 * are refreshed one by one, and the building file, whose jobs are turned into records and merged
 * in. A pool yields an entry for each matching volume and then one for itself. The filter runs
 * while mapped spaces are gathered and again after the merge, which can bring in records it has
 * not seen. The caller receives the list only on success and frees it with KIVOSpaceInfoListFree.
 */
#include <cstring>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

namespace {

using namespace kivo::storage::space;

// Appends the refreshed spaces of one parsed space that match the filter.
void AddMapped(const SPACE_INFO &parsed, const SPACE_FILTER *pFilter, PSPACE_INFO *ppList)
{
    // Takes over the space: it ends up either in the list or freed, so callers must not touch it
    // afterwards.
    auto keep = [&](PSPACE_INFO s) {
        if (KIVOSpaceFilterMatch(pFilter, s))
            KIVOSpaceInfoPush(ppList, s);
        else
            KIVOSpaceInfoListFree(s);
    };
    switch (parsed.type) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        if (PSPACE_INFO s = Refresh(parsed, true))
            keep(s);
        return;
    case SPACE_TYPE_POOL:
        break;
    default:
        KIVO_LOG(LOG_ERR, "bad space type: %s(%d) ", parsed.szReference, parsed.type);
        return;
    }
    PSPACE_INFO pool = Refresh(parsed, true);
    if (!pool)
        return;
    PLVM_VG_INFO shared = nullptr;
    for (PLVM_LV_INFO lv = pool->pVg ? pool->pVg->pLVList : nullptr; lv; lv = lv->pNext) {
        // Each volume starts as another refresh of the pool's own entry; type, size, reference and
        // path are then replaced with those of the logical volume.
        PSPACE_INFO s = Refresh(parsed, false);
        if (!s)
            continue;
        // The low two bits of the kind have the values of the space types: 1 is a volume, 2 a LUN.
        s->type = lv->kind & 3;
        s->ullSize = lv->ullSize;
        kivo::storage::CopyCut(s->szReference, sizeof s->szReference, lv->szSpacePath);
        kivo::storage::CopyCut(s->szPath, sizeof s->szPath, lv->szPath);
        if (!KIVOSpaceFilterMatch(pFilter, s)) {
            KIVOSpaceInfoListFree(s);
            continue;
        }
        // One group copy serves all matched volumes of the pool. Three matches make one copy and
        // two increments, so that each space can drop its own reference when freed.
        if (!shared) {
            shared = VgCopy(*pool->pVg);
        } else {
            ++shared->references;
        }
        s->pVg = shared;
        KIVOSpaceInfoPush(ppList, s);
    }
    // Comes last because the loop above still reads the pool's group, and a pool that does not
    // match is freed here.
    keep(pool);
}

}  // namespace

extern "C" int KIVOSpaceInfoEnum(const SPACE_FILTER *pFilter, PSPACE_INFO *ppList)
{
    if (!ppList || *ppList) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A copy, so that the path can be swapped without changing the caller's filter.
    SPACE_FILTER filter = pFilter ? *pFilter : SPACE_FILTER{};
    // Lives as long as the function because filter.szPath may point into it up to the last match
    // below.
    char szSpace[128];
    // A layer device or reference stands for its space, for this call only.
    if (filter.szPath && KIVOVirtualSpaceLayerSpacePathGet(filter.szPath, szSpace, sizeof szSpace) == 0)
        filter.szPath = szSpace;

    PSPACE_INFO parsed = nullptr;
    // A missing mapping file is no error: it parses as 0 spaces, and only building jobs can then
    // show up.
    if (KIVOSpaceMapFileParse(SZF_SPACE_MAPPING, &parsed) < 0) {
        KIVO_LOG(LOG_ERR, "failed to parse spaces of /tmp/space/space_mapping.xml");
        KIVO_LOG(LOG_ERR, "Failed to enum spaces from mapping file");
        KIVOSpaceInfoListFree(parsed);
        return -1;
    }
    PSPACE_INFO mapped = nullptr;
    for (PSPACE_INFO p = parsed; p; p = p->pNext)
        AddMapped(*p, &filter, &mapped);
    KIVOSpaceInfoListFree(parsed);

    PSPACE_BUILD_OBJECT jobs = nullptr;
    if (KIVOSpaceBuildFileGet(&jobs) != 0) {
        KIVO_LOG(LOG_ERR, "failed to parse building space file");
        KIVO_LOG(LOG_ERR, "Failed to enum spaces from building file");
        KIVOSpaceInfoListFree(mapped);
        return -1;
    }
    PSPACE_INFO build = nullptr;
    for (PSPACE_BUILD_OBJECT j = jobs; j; j = j->pNext)
        if (PSPACE_INFO b = BuildRecord(*j))
            KIVOSpaceInfoPush(&build, b);
    KIVOSpaceBuildFileObjectFree(jobs);
    MergeBuildRecords(&mapped, &build);
    // Frees whatever the merge left in this list.
    KIVOSpaceInfoListFree(build);

    int count = 0;
    // Points at the link and not at the entry, so the head is unlinked in the same way as an entry
    // further on.
    PSPACE_INFO *pp = &mapped;
    while (*pp) {
        PSPACE_INFO s = *pp;
        if (!KIVOSpaceFilterMatch(&filter, s)) {
            *pp = s->pNext;
            // Cut before the free, which would otherwise run on through the rest of the list.
            s->pNext = nullptr;
            KIVOSpaceInfoListFree(s);
            continue;
        }
        // A failed check is logged, and the space is still returned and counted.
        if (KIVOVirtualSpaceInfoCheck(s) != 0)
            KIVO_LOG_ERR_STATE(LOG_ERR, "failed to check virtual space.");
        ++count;
        pp = &s->pNext;
    }
    *ppList = mapped;
    return count;
}
