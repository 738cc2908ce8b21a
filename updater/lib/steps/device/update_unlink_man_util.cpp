// An obsolete configuration file goes.
#include <cerrno>
#include <unistd.h>

#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateUnlinkManUtil(void)
{
    constexpr const char* kFile = "/usr/kivo/etc/manutil.conf";
    // ENOENT passes as success, since the file being gone is the state wanted. The log's %m reads
    // errno, so no call may come between.
    if (unlink(kFile) != 0 && errno != ENOENT) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to update [%s], errno=%m", kFile);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
