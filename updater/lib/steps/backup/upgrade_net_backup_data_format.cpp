// Leaves the marker on which the backup tool converts its data format.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpgradeNetBackupDataFormat(void)
{
    UPDTExecute("/bin/touch /var/spool/update_data_format");
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}
