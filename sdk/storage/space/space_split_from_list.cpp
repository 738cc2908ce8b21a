/*
 * Unlinks one node from a space list and hands it back alone. The match is by address, not by
 * content; null also means the node was not in the list.
 */
#include "../util/internal.h"
#include "kivo_space.h"

extern "C" PSPACE_INFO KIVOSpaceSplitFromList(PSPACE_INFO *ppList, PSPACE_INFO pInfo)
{
    if (!ppList || !pInfo) {
        STORAGE_LOG(LOG_ERR, "bad parameters");
        return nullptr;
    }
    for (PSPACE_INFO *pp = ppList; *pp; pp = &(*pp)->pNext)
        if (*pp == pInfo) {
            *pp = pInfo->pNext;
            // Cleared so that freeing or walking the split node cannot run on into the list it
            // left.
            pInfo->pNext = nullptr;
            return pInfo;
        }
    return nullptr;
}
