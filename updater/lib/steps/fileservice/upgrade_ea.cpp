// Leaves the marker that has the device upgrade its extended attributes.
#include <cstdio>

#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpgradeEA(void)
{
    char szCmd[128];
    snprintf(szCmd, sizeof szCmd, "/bin/touch %s", "/var/spool/kivoeaupgrade.init");
    UPDTExecute(szCmd);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_ZERO, 0);
}
