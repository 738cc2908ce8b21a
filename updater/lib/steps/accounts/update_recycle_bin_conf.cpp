// The old device-wide recycle-bin switch becomes each share's own.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include "kivo_share_set.h"

extern "C" int UpdateRecycleBinConf(void)
{
    if (KIVOShareRecycleBinConfUpgrade() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Upgrade recycle bin conf failed. " KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
