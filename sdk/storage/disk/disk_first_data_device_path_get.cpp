/*
 * Gives "/dev/md2" with RAID support and "/dev/sda3" without.
 */
#include "internal.h"
#include "kivo_disk.h"

extern "C" int KIVODiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath)
{
    return kivo::storage::DevicePathByRaid(szDevPath, cbDevPath, "/dev/md2", 3);
}
