/*
 * Links a node in front of the head, so a list reads back in reverse push order.
 */
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" void KIVORaidDiskListPush(PRAID_DISK_LIST *ppHead, PRAID_DISK_LIST pNode)
{
    if (!ppHead || !pNode) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return;
    }
    pNode->pNext = *ppHead;
    *ppHead = pNode;
}
