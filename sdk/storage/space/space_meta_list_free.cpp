/*
 * Frees a whole meta list, node by node; a null list is simply nothing to do.
 */
#include <cstdlib>

#include "kivo_space_map.h"

extern "C" void KIVOSpaceMetaListFree(PSPACE_META pList)
{
    while (pList) {
        // The link must be read before the node that holds it is freed.
        PSPACE_META next = pList->pNext;
        std::free(pList);
        pList = next;
    }
}
