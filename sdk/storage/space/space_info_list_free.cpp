/*
 * Frees a chain of spaces, each with its group and RAID list; a null chain is fine.
 */
#include <cstdlib>

#include "kivo_space.h"

extern "C" void KIVOSpaceInfoListFree(PSPACE_INFO pList)
{
    while (pList) {
        PSPACE_INFO next = pList->pNext;
        KIVOLvmVgInfoFree(pList->pVg);
        KIVORaidListFree(pList->pRaids);
        std::free(pList);
        pList = next;
    }
}
