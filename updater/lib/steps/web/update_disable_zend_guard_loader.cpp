// The Zend Guard loader of PHP switched off.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

extern "C" int UpdateDisableZendGuardLoader(void)
{
    // SwitchExtension has already logged a failure under this line number, so only the result is
    // passed on; success is logged here.
    if (kivo::updt::web::SwitchExtension("ZendGuardLoader.so", false, __LINE__) != 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    UPDT_STEP_LOG(LOG_ERR, "Disable php extension [%s]", "ZendGuardLoader.so");
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
