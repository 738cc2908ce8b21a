/*
 * Frees each node and its group, saving the next pointer before the node goes.
 */
#include <cstdlib>

#include "kivo_lvm.h"

extern "C" void KIVOLvmVgSbListFree(PLVM_VG_SB_LIST pList)
{
    while (pList) {
        PLVM_VG_SB_LIST next = pList->pNext;
        KIVOLvmVgSbFree(pList->pVg);
        std::free(pList);
        pList = next;
    }
}
