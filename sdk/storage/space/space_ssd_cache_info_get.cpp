/*
 * Finds the space information of the SSD space behind a flash cache. A reference or space path is
 * first turned into the cache's device path; the flashcache library, looked up at run time, then
 * gives the status of that device, which names the SSD space. A query with only the SSD path skips
 * both steps. Either way the path becomes the filter of a space enumeration, whose list goes to
 * the caller.
 */
#include <string>

#include "../util/internal.h"
#include "kivo_flashcache.h"
#include "kivo_space.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOSpaceSSDCacheInfoGet(const SSD_CACHE_QUERY* pQuery, PSPACE_INFO* ppList)
{
    if (!pQuery || (!pQuery->szReference && !pQuery->szSpacePath && !pQuery->szSSDSpacePath) || !ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    std::string ssdPath;
    PFLASHCACHE_STAT stat = nullptr;
    bool statCalled = false;
    int ret = 0;
    // These two win: szSSDSpacePath is read only when both are null.
    if (pQuery->szReference || pQuery->szSpacePath) {
        char dev[VSPACE_DEV_SIZE] = "";
        const VSPACE_PATH_QUERY q = {pQuery->szReference, pQuery->szSpacePath};
        if (KIVOVirtualSpaceLayerPathGet(VSPACE_TYPE_FCACHE, &q, dev, sizeof dev) != 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "failed to get layer path of [%s] or [%s]",
                               pQuery->szSpacePath ? pQuery->szSpacePath : "",
                               pQuery->szReference ? pQuery->szReference : "");
            return -1;
        }
        auto statGet = reinterpret_cast<decltype(&KIVOFlashCacheStatGet)>(
            KIVOSpaceDlSymGet(SZF_FLASHCACHE_LIBRARY, "KIVOFlashCacheStatGet"));
        if (!statGet) {
            KIVO_LOG(LOG_ERR, "Failed to dlopen [%s] of [%s]", "KIVOFlashCacheStatGet", SZF_FLASHCACHE_LIBRARY);
            KIVOSpaceDlClose();
            return -1;
        }
        FLASHCACHE_QUERY q6 = {};
        q6.kind = FLASHCACHE_QUERY_DEVICE;
        q6.szPath = dev;
        // Set before the call, so that a status left behind by a failed call is still freed below.
        statCalled = true;
        if (statGet(&q6, &stat) < 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "failed to get status of flashcache [%s]", dev);
            ret = -1;
        } else if (stat && stat->szSSDSpacePath) {
            ssdPath = stat->szSSDSpacePath;
        } else {
            // A status that names no SSD space is a failure as well, even though the call itself
            // succeeded.
            ret = -1;
        }
    } else {
        ssdPath = pQuery->szSSDSpacePath;
    }
    if (ret == 0) {
        SPACE_FILTER filter = {};
        filter.szPath = ssdPath.c_str();
        PSPACE_INFO list = nullptr;
        const int n = KIVOSpaceInfoEnum(&filter, &list);
        // Zero matches count as failure too, so the caller gets a list only when it has an entry;
        // otherwise *ppList stays untouched.
        if (n > 0) {
            *ppList = list;
        } else {
            KIVO_LOG(LOG_ERR, "failed to get SSD space [%s] of flashcache, ret=%d", ssdPath.c_str(), n);
            KIVOSpaceInfoListFree(list);
            ret = -1;
        }
    }
    // The free function comes from the same library as the status, so it has to run before
    // KIVOSpaceDlClose.
    if (statCalled) {
        auto statFree = reinterpret_cast<decltype(&KIVOFlashCacheStatFree)>(
            KIVOSpaceDlSymGet(SZF_FLASHCACHE_LIBRARY, "KIVOFlashCacheStatFree"));
        if (!statFree)
            KIVO_LOG(LOG_ERR, "Failed to dlopen [%s] of [%s]", "KIVOFlashCacheStatFree", SZF_FLASHCACHE_LIBRARY);
        else if (stat)
            statFree(&stat);
    }
    KIVOSpaceDlClose();
    return ret;
}
