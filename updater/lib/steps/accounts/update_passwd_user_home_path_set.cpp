/*
 * Runs the password file rewrite as an update step, turning a nonzero result into -1 after logging
 * it.
 */
#include "steps/accounts/account_steps.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdatePasswdUserHomePathSet(void)
{
    int err = 0;
    if (UPDTpasswdRewrite() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Rewrite /etc/passwd user home failed.");
        err = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
