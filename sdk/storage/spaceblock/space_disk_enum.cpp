/*
 * Adds the whole-disk paths of a space to the caller's list, which must already exist. The answer
 * is the length of that list, so entries it held before count as well; -1 means bad parameters.
 */
#include "../util/internal.h"
#include "kivo_disk.h"
#include "kivo_space_block.h"

extern "C" int KIVOSpaceDiskEnum(const SPACE_INFO *pSpace, PKVLIBSZLIST *ppList)
{
    if (!pSpace || !ppList || !*ppList) {
        STORAGE_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Sorted, so the disks are written in byte order of their paths.
    KVLIBCSzListSort(*ppList, KVLIBSZLIST_SORT_STR);
    if (pSpace->containerKind == 3) {
        char szDisk[64];
        if (KIVODiskPartitionNumRemove(pSpace->szPath, szDisk, sizeof szDisk) == 0)
            KVLIBCSzListPush(ppList, szDisk);
        return (*ppList)->nItem;
    }
    for (PRAID_LIST l = pSpace->pRaids; l; l = l->pNext)
        for (const RAID_DISK_LIST *d = l->pInfo ? l->pInfo->pDisks : nullptr; d; d = d->pNext) {
            char szDisk[32];
            // Partitions of one disk can sit in several RAIDs: /dev/sda3 and /dev/sda5 both give
            // /dev/sda, which is added once. A path that cannot be cut down is left out without
            // failing the call.
            if (KIVODiskPartitionNumRemove(d->szPath, szDisk, sizeof szDisk) == 0 &&
                KVLIBCSzListFind(*ppList, szDisk) < 0)
                KVLIBCSzListPush(ppList, szDisk);
        }
    return (*ppList)->nItem;
}
