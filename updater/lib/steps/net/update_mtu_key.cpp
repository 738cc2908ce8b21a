// The first port's MTU moves from its old key to "eth0_mtu".
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int UpdateMTUKey(void)
{
    char szMtu[32] = {};
    const int got = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "MTUValue", szMtu, sizeof szMtu, 0);
    // The old key goes only once its value is safe under the new one.
    if (got < 0 || (got > 0 && KVLIBCINFOSetKeyValue("eth0_mtu", szMtu) != 0)) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to update MTUValue in /etc/kivoinfo.conf." KIVO_ERR_STATE_FMT,
                      KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    const int err = UPDTInfoRemoveKey("MTUValue") != 0 ? -1 : 0;
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, err);
}
