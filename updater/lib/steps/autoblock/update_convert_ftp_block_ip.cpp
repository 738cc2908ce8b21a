/*
 * Runs the move of the FTP service's refused addresses as an update step, with any failure
 * reported as -1.
 */
#include "steps/autoblock/deny_list.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateConvertFTPBlockIP(void)
{
    int err = 0;
    if (AutoBlockConvertFTPBlockIP() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to convert FTP block IP of Autoblock");
        err = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
