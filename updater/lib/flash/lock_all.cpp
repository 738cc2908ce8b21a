/*
 * Walks gDeviceMap and locks or unlocks each device, apart from the two the boot loader writes,
 * stopping at the first failure.
 */
#include <strings.h>

#include "flash.h"
#include "kivo_cxx/log.h"

extern "C" int UPDTLockAll(int fLock)
{
    for (int i = 0; i < UPDT_MAX_DEVICE_PAIRS && gDeviceMap[i].szName; ++i) {
        const UPDT_DEVICE_MAP& m = gDeviceMap[i];
        // The boot loader keeps writing its settings and the directory itself.
        if (strcasecmp(m.szName, "RedBoot Config") == 0 ||
            strcasecmp(m.szName, SZ_UPDT_FIS_DIRECTORY) == 0)
            continue;
        // Only 1 locks; any other value unlocks.
        if (fLock == 1 ? KIVOMTDLockPartition(m.szDevice) : KIVOMTDUnlockPartition(m.szDevice)) {
            if (fLock == 1)
                KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDLockPartition(%s) fail", m.szDevice);
            else
                KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDUnlockPartition(%s) fail", m.szDevice);
            // Devices handled before this one keep their new state.
            return -1;
        }
    }
    return 0;
}
