/*
 * Copies a volume list node by node in the same order; null stands for an empty list as well as
 * for a failed allocation.
 */
#include <cstring>

#include "kivo_lvm.h"

extern "C" PLVM_LV_INFO KIVOLvmLvInfoListDup(const LVM_LV_INFO *pHead)
{
    PLVM_LV_INFO copy = nullptr;
    PLVM_LV_INFO *tail = &copy;
    for (; pHead; pHead = pHead->pNext) {
        PLVM_LV_INFO node = KIVOLvmLvInfoAlloc();
        if (!node) {
            KIVOLvmLvInfoListFree(copy);
            return nullptr;
        }
        std::memcpy(node, pHead, sizeof *node);
        // The copied link still points into the source list; clearing it ends the copy here.
        node->pNext = nullptr;
        *tail = node;
        tail = &node->pNext;
    }
    return copy;
}
