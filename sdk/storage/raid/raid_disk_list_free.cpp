/*
 * Frees a member chain, saving each next pointer before its node goes.
 */
#include <cstdlib>

#include "kivo_raid.h"

extern "C" void KIVORaidDiskListFree(PRAID_DISK_LIST pHead)
{
    while (pHead) {
        PRAID_DISK_LIST next = pHead->pNext;
        std::free(pHead);
        pHead = next;
    }
}
