#include <cstdio>

#include "../util/internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"

extern "C" int KIVODiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath)
{
    if (!szDevPath || cbDevPath <= 0) {
        STORAGE_LOG(LOG_ERR, "out put szDevPath can not be NULL and path length can't be zero");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KVLIBCConfSupportRaid() == 1)
        std::snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s", "/dev/md2");
    else
        std::snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s/%sa3", "/dev", "sd");
    return 0;
}
