/*
 * Appends one node at the tail of a singly linked meta list, so the list keeps the order of the
 * pushes.
 */
#include "../util/internal.h"
#include "kivo_space_map.h"
#include "kvlib_error.h"

extern "C" int KIVOSpaceMetaPush(PSPACE_META *ppList, PSPACE_META pMeta)
{
    if (!ppList || !pMeta) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The node becomes the new tail, so a chain it still carried is cut off here, not appended.
    pMeta->pNext = nullptr;
    PSPACE_META *pp = ppList;
    while (*pp)
        pp = &(*pp)->pNext;
    *pp = pMeta;
    return 0;
}
