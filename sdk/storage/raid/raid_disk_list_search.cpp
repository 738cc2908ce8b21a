/*
 * Finds the member that lies on the same disk as a given path. Both sides lose their partition
 * number first, so /dev/sda3 finds the member /dev/sda5.
 */
#include <cstring>

#include "kivo_disk.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidDiskListSearch(PRAID_DISK_LIST pHead, const char *szDiskPath, PRAID_DISK_LIST *ppFound)
{
    if (!szDiskPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szWant[64];
    // A path that cannot be reduced to its disk counts as not found, not as an error.
    if (KIVODiskPartitionNumRemove(szDiskPath, szWant, sizeof szWant) != 0)
        return 0;
    for (PRAID_DISK_LIST d = pHead; d; d = d->pNext) {
        char szDisk[64];
        if (KIVODiskPartitionNumRemove(d->szPath, szDisk, sizeof szDisk) != 0)
            continue;
        if (std::strcmp(szDisk, szWant) == 0) {
            if (ppFound)
                *ppFound = d;
            return 1;
        }
    }
    return 0;
}
