// The LAN port count of this model, not of the one the disks came from.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int MigrateCheckInfoMaxLanPort(void)
{
    char szPorts[32] = {};
    int ret = 0;
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "maxlanport", szPorts, sizeof(szPorts), 0) <= 0) {
        UPDT_STEP_LOG(LOG_ERR, "[%s] failed to get maxlanport from /etc.defaults/kivoinfo.conf errno=" KIVO_ERR_STATE_FMT,
                      __func__, KIVO_ERR_STATE_ARGS);
        ret = -1;
    } else if (KVLIBCINFOSetKeyValue("maxlanport", szPorts) < 0) {
        // Through the settings writer: its lock keeps a service starting now
        // from losing this key or its own.
        UPDT_STEP_LOG(LOG_ERR, "[%s] failed to set maxlanport(%s) into /etc/kivoinfo.conf errno=" KIVO_ERR_STATE_FMT,
                      __func__, szPorts, KIVO_ERR_STATE_ARGS);
        ret = -1;
    }
    UPDT_STEP_LOG(LOG_ERR, "[%s] %s !", __func__, ret == 0 ? "Success" : "Failed");
    return ret;
}
