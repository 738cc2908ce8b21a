#include <strings.h>
#include <syslog.h>

#include "flash.h"
#include "kvlib_error.h"

extern "C" const char* SzUPDTGetDeviceByName(const char* szName)
{
    if (!szName) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    for (int i = 0; i < UPDT_MAX_DEVICE_PAIRS && gDeviceMap[i].szName; ++i)
        if (strcasecmp(gDeviceMap[i].szName, szName) == 0)
            return gDeviceMap[i].szDevice;
    syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, szName);
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return nullptr;
}
