/*
 * Appends a space at the end of a list, so the list keeps the order of the pushes. On success the
 * list owns the space; on failure the caller still does.
 */
#include "../util/internal.h"
#include "kivo_space.h"
#include "kvlib_error.h"

extern "C" int KIVOSpaceInfoPush(PSPACE_INFO *ppList, PSPACE_INFO pInfo)
{
    if (!ppList || !pInfo) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Cuts any old link, so one entry is added and never a chain.
    pInfo->pNext = nullptr;
    PSPACE_INFO *pp = ppList;
    while (*pp)
        pp = &(*pp)->pNext;
    *pp = pInfo;
    return 0;
}
