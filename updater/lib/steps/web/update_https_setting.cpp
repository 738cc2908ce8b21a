// The HTTPS switch of the management pages under its new key.
#include <cstdio>

#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateHttpsSetting(void)
{
    char szValue[64] = {};
    // A key that is missing, empty or unreadable counts as "no", so runWebHTTPS gets a value in
    // every case. A value that is found is passed on as read, and runHTTPS itself is not removed
    // here.
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "runHTTPS", szValue, sizeof szValue, 0) <= 0) {
        UPDT_STEP_LOG(LOG_ERR, "Not found [runHTTPS] in [/etc/kivoinfo.conf][0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
        snprintf(szValue, sizeof szValue, "%s", "no");
    }
    if (KVLIBCINFOSetKeyValue("runWebHTTPS", szValue) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to set SZK_RUN_WEB_HTTPS: kivoerr=[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
