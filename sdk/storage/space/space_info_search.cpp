/*
 * Finds the first space in a list that meets a filter. The result points into the list and is no
 * copy, so it lives only as long as the list and must not be freed alone.
 */
#include "../util/internal.h"
#include "kivo_space.h"

extern "C" int KIVOSpaceInfoSearch(PSPACE_INFO pList, const SPACE_FILTER *pFilter, PSPACE_INFO *ppFound)
{
    if (!pFilter) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    for (; pList; pList = pList->pNext)
        if (KIVOSpaceFilterMatch(pFilter, pList)) {
            if (ppFound)
                *ppFound = pList;
            return 1;
        }
    if (ppFound)
        *ppFound = nullptr;
    return 0;
}
