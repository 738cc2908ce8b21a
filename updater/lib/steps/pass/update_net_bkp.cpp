// Every stored pass code of the backup services and the database in the
// current form; each store on its own.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/pass/pass_steps.h"

extern "C" int UpdateNetBkp(void)
{
    UpdateNetbkpConf();
    UpdateS3NetbkpConf();
    UpdateMySQLPass();
    UpdateRsyncSecrets();
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}
