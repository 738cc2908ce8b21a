#include <strings.h>
#include <syslog.h>

#include "kivo_time.h"
#include "kvlib_file.h"

extern "C" int KIVOZoneIsDayLightSaving(int *pOut)
{
    if (!pOut) {
        syslog(LOG_ERR, "%s: parameter error", __func__);
        return -1;
    }
    *pOut = 0;
    char value[64] = {};
    if (KVLIBCFileGetKeyValue(SZF_CLOCK, "UTC", value, sizeof value, 0) <= 0) {
        syslog(LOG_ERR, "%s: fail to get UTC", __func__);
        return -1;
    }
    *pOut = strcasecmp(value, "true") == 0;
    return 0;
}
