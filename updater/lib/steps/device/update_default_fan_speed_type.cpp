// The fan mode the model's fan table calls for.
#include <cstring>

#include "kivo_external.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

namespace {

// Selectors for KIVOExternalFanTypeSet, a different numbering from the table types 1 to 4 that
// KIVOExternalFanTypeCheck returns.
constexpr int kInternalHigh = 0, kInternalLow = 1, kInternalLowStop = 2;

}  // namespace

extern "C" int UpdateDefaultFanSpeedType(void)
{
    // Starts empty because case 4 does not check whether the read worked: an empty mode there
    // selects kInternalLow.
    char szMode[64] = {};
    int selector = -1;
    switch (KIVOExternalFanTypeCheck()) {
    case 1:
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    case 2:
        selector = kInternalLow;
        break;
    case 3:
        // A result of 0 alone goes on to select the high mode; any other ends the step with the
        // setting as it is.
        if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, SZK_FAN_CONFIG_TYPE_INTERNAL, szMode, sizeof szMode, 0) != 0)
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
        selector = kInternalHigh;
        break;
    case 4:
        KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, SZK_FAN_CONFIG_TYPE_INTERNAL, szMode, sizeof szMode, 0);
        // "low_stop" is what an earlier walk made of "low": it stays.
        if (std::strcmp(szMode, "low_stop") == 0)
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
        // A stored "low" selects 2, the stopping variant; any other value that gets here, such as
        // "high", selects 1.
        selector = std::strcmp(szMode, "low") == 0 ? kInternalLowStop : kInternalLow;
        break;
    default:
        UPDT_STEP_LOG(LOG_ERR, "Cannot get the correct type of fan table");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, KIVOExternalFanTypeSet(selector) < 0 ? -1 : 0);
}
