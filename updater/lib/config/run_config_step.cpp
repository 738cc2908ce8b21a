// Admission of one row and the call of its step.
#include "config/config_upgrade.h"
#include "kivo_cxx/log.h"

extern "C" int UPDTRunConfigStep(const UPDT_CONFIG_STEP* pRow, unsigned int prevBuild, UPDT_CONFIG_EVENT event)
{
    if (!pRow || !UPDTConfigRowAdmits(*pRow, prevBuild, event))
        return 0;

    const char* szName = pRow->szName ? pRow->szName : "(unnamed)";
    if (!pRow->pfnStep) {
        // Said aloud so that a step that does not exist never looks as if it ran.
        KIVO_LOG(LOG_ERR, "%s is not in place, skipped (version: %u)", szName, pRow->threshold);
        return 0;
    }

    if (pRow->threshold == 0) {
        if (pRow->pfnStep() < 0) {
            KIVO_LOG(LOG_ERR, "failed to update config for version: %d",
                     static_cast<int>(prevBuild));
            return -1;
        }
        return 0;
    }
    KIVO_LOG(LOG_ERR, "update config for version: %d", static_cast<int>(pRow->threshold));
    // A step logs its own result line; negative is failure, any other value success.
    return pRow->pfnStep() < 0 ? -1 : 0;
}
