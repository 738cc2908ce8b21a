// Local, network and cloud backup sets name folders instead of shares.
#include "steps/backup/backup_steps.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

// The files are converted in order and the first failure ends the step: if the second fails, the
// first is already converted and the third untouched. A repeated run starts over, so it passes in
// files that were converted before.
extern "C" int UpdateBkpSharesToFolders(void)
{
    if (UPDTBkpSharesToFolders("/etc/kivolocalbkp.conf") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to UpdateLocalBkpConf");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    if (UPDTBkpSharesToFolders("/etc/kivonetbkp.conf") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to UpdateNetBkpConf");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    if (UPDTBkpSharesToFolders("/etc/kivonetbkps3.conf") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to UpdateS3BkpConf");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
