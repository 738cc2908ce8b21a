/*
 * Counts the members whose status shares a bit with statusMask; an empty list records an error and
 * gives 0.
 */
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidDiskCount(const RAID_DISK_LIST *pHead, int statusMask)
{
    if (!pHead) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    int n = 0;
    for (; pHead; pHead = pHead->pNext)
        if (pHead->status & statusMask)
            ++n;
    return n;
}
