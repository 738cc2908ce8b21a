/*
 * Frees a volume list, reading each link before its node goes; null is accepted.
 */
#include <cstdlib>

#include "kivo_lvm.h"

extern "C" void KIVOLvmLvInfoListFree(PLVM_LV_INFO pHead)
{
    while (pHead) {
        PLVM_LV_INFO next = pHead->pNext;
        std::free(pHead);
        pHead = next;
    }
}
