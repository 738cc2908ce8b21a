// Newer firmware no longer offers adaptive load balancing for bonds.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/net/net_steps.h"

extern "C" int UpdateRemoveALB(void)
{
    int err = 0;
    if (UPDTRemoveALB() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove ALB");
        err = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
