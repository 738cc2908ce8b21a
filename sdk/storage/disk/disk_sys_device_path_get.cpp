/*
 * Names the system partition: /dev/md0 on RAID models, otherwise partition 1 of the first internal
 * disk.
 */
#include "internal.h"
#include "kivo_disk.h"

extern "C" int KIVODiskSysDevicePathGet(char *szDevPath, int cbDevPath)
{
    return kivo::storage::DevicePathByRaid(szDevPath, cbDevPath, "/dev/md0", 1);
}
