// The intl extension of PHP switched off.
#include "kivo_service_conf.h"
#include "kvlib_error.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

// Any nonzero answer from the library gives -1. The confirming message is written only after the
// switch succeeded, at the same LOG_ERR level as the failure.
extern "C" int UpdateDisableIntl(void)
{
    if (KIVOServicePhpExtensionSet("intl.so", 0) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to disable php extension [%s][0x%04X %s:%d]", "intl.so", KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    UPDT_STEP_LOG(LOG_ERR, "Disable php extension [%s]", "intl.so");
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
