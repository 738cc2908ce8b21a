/*
 * Appends one node to a volume list, dropping whatever the node linked to before.
 */
#include "kivo_lvm.h"

extern "C" void KIVOLvmLvInfoListPush(PLVM_LV_INFO *ppHead, PLVM_LV_INFO pNode)
{
    if (!ppHead || !pNode)
        return;
    pNode->pNext = nullptr;
    PLVM_LV_INFO *pp = ppHead;
    while (*pp)
        pp = &(*pp)->pNext;
    *pp = pNode;
}
