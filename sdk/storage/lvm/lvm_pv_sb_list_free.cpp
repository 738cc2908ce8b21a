/*
 * Frees each node together with the record it owns; null is an empty list.
 */
#include <cstdlib>

#include "kivo_lvm.h"

extern "C" void KIVOLvmPvSbListFree(PLVM_PV_SB_LIST pList)
{
    while (pList) {
        PLVM_PV_SB_LIST next = pList->pNext;
        std::free(pList->pPv);
        std::free(pList);
        pList = next;
    }
}
