/*
 * Tells whether the clock file's UTC entry is "true", the value KIVOZoneSet writes there when the
 * C library's daylight flag is 1.
 */
#include <strings.h>

#include "kivo_cxx/log.h"
#include "kivo_time.h"
#include "kvlib_file.h"

extern "C" int KIVOZoneIsDayLightSaving(int *pOut)
{
    if (!pOut) {
        KIVO_LOG_FUNC(LOG_ERR, "parameter error");
        return -1;
    }
    *pOut = 0;
    char value[64] = {};
    // On this failure *pOut is already 0.
    if (KVLIBCFileGetKeyValue(SZF_CLOCK, "UTC", value, sizeof value, 0) <= 0) {
        KIVO_LOG_FUNC(LOG_ERR, "fail to get UTC");
        return -1;
    }
    *pOut = strcasecmp(value, "true") == 0;
    return 0;
}
