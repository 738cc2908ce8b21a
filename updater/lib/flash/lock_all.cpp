#include <strings.h>
#include <syslog.h>

#include "flash.h"

extern "C" int UPDTLockAll(int fLock)
{
    for (int i = 0; i < UPDT_MAX_DEVICE_PAIRS && gDeviceMap[i].szName; ++i) {
        const UPDT_DEVICE_MAP& m = gDeviceMap[i];
        // The boot loader keeps writing its settings and the directory itself.
        if (strcasecmp(m.szName, "RedBoot Config") == 0 ||
            strcasecmp(m.szName, SZ_UPDT_FIS_DIRECTORY) == 0)
            continue;
        if (fLock == 1 ? KIVOMTDLockPartition(m.szDevice) : KIVOMTDUnlockPartition(m.szDevice)) {
            syslog(LOG_ERR, fLock == 1 ? "%s: KIVOMTDLockPartition(%s) fail"
                                       : "%s: KIVOMTDUnlockPartition(%s) fail",
                   __func__, m.szDevice);
            return -1;
        }
    }
    return 0;
}
