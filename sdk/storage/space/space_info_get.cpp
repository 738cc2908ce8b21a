/*
 * Fetches the space at one path by running KIVOSpaceInfoEnum with a path filter; the caller frees
 * the list.
 */
#include "../util/internal.h"
#include "kivo_space.h"

extern "C" int KIVOSpaceInfoGet(const char *szPath, PSPACE_INFO *ppList)
{
    if (!szPath || !ppList || *ppList) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    SPACE_FILTER filter = {};
    filter.szPath = szPath;
    const int n = KIVOSpaceInfoEnum(&filter, ppList);
    if (n < 0) {
        STORAGE_LOG(LOG_DEBUG, "Failed to FILTER space info: %s", szPath);
        return -1;
    }
    // The count is folded to 1, so callers compare with 1 even if several entries matched.
    return n > 0 ? 1 : 0;
}
