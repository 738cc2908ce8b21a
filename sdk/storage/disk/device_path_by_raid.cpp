/*
 * Chooses device paths and table files by the kind of hardware: by RAID support for the system's
 * partitions, by port type for external disks.
 */
#include <cstdio>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"

namespace kivo::storage {

int DevicePathByRaid(char* szDevPath, int cbDevPath, const char* szRaidPath, int part)
{
    if (!szDevPath || cbDevPath <= 0) {
        KIVO_LOG(LOG_ERR, "out put szDevPath can not be NULL and path length can't be zero");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // With RAID support the caller's path is used and part is ignored. Otherwise part 3 gives
    // "/dev/sda3".
    if (KVLIBCConfSupportRaid() == 1)
        std::snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s", szRaidPath);
    else
        std::snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s/%sa%d", "/dev", "sd", part);
    return 0;
}

// Returns one of the caller's own two pointers, or null for another port type, so callers must
// check the result.
const char* PortKindFile(int type, const char* szEsata, const char* szUsb)
{
    if (type == DISK_PORT_TYPE_ESATA)
        return szEsata;
    if (type == DISK_PORT_TYPE_USB)
        return szUsb;
    KIVO_LOG(LOG_ERR, "DISK_PORT_TYPE unsupported %d", type);
    return nullptr;
}

}  // namespace kivo::storage
