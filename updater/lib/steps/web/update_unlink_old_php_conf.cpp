// The old PHP configuration goes once its settings have moved.
#include <cerrno>
#include <unistd.h>

#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

extern "C" int UpdateUnlinkOldPHPConf(void)
{
    if (unlink(kivo::updt::web::kOldPhpIni) != 0 && errno != ENOENT) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove /usr/kivo/etc/php.ini, errno=(%m)");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
