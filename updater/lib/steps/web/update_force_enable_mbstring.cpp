// The mbstring extension of PHP switched on.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

extern "C" int UpdateForceEnableMbstring(void)
{
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, kivo::updt::web::SwitchExtension("mbstring.so", true, __LINE__));
}
