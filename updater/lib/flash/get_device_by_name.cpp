/*
 * Searches gDeviceMap in order, ignoring case, and hands back the table's own szDevice, which the
 * caller must not free.
 */
#include <strings.h>

#include "flash.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" const char* SzUPDTGetDeviceByName(const char* szName)
{
    if (!szName) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    // The map ends at its capacity or at the first nameless pair.
    for (int i = 0; i < UPDT_MAX_DEVICE_PAIRS && gDeviceMap[i].szName; ++i)
        if (strcasecmp(gDeviceMap[i].szName, szName) == 0)
            return gDeviceMap[i].szDevice;
    KIVO_LOG_FN(LOG_ERR, "unknown partition name [%s]", szName);
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return nullptr;
}
