// Admission of one row and the call of its step.
#include "config/config_upgrade.h"

#include <syslog.h>

extern "C" int UPDTRunConfigStep(const UPDT_CONFIG_STEP* pRow, unsigned int prevBuild, UPDT_CONFIG_EVENT event)
{
    if (!pRow)
        return 0;
    if (event != UPDT_EVENT_ALL && event != pRow->event)
        return 0;
    // Threshold 0 rows run on every build; the others up to their threshold.
    if (pRow->threshold != 0 && prevBuild > pRow->threshold)
        return 0;

    const char* szName = pRow->szName ? pRow->szName : "(unnamed)";
    if (!pRow->pfnStep) {
        // Said aloud so that a step that does not exist never looks as if it ran.
        syslog(LOG_ERR, "%s:%d %s is not in place, skipped (version: %u)", __FILE_NAME__, __LINE__, szName,
               pRow->threshold);
        return 0;
    }

    if (pRow->threshold == 0) {
        if (pRow->pfnStep() < 0) {
            syslog(LOG_ERR, "%s:%d failed to update config for version: %d", __FILE_NAME__, __LINE__,
                   static_cast<int>(prevBuild));
            return -1;
        }
        return 0;
    }
    syslog(LOG_ERR, "%s:%d update config for version: %d", __FILE_NAME__, __LINE__,
           static_cast<int>(pRow->threshold));
    // A step logs its own result line; negative is failure, any other value success.
    return pRow->pfnStep() < 0 ? -1 : 0;
}
