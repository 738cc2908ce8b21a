// The domain administrators may administer the SMB shares.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include "kivo_group.h"

extern "C" int UpdateAddAdminUsersToSmbConf(void)
{
    const int ret = KIVOGroupAddDomainAdminGroup();
    if (ret < 0)
        UPDT_STEP_LOG(LOG_ERR, "Fail to add 'admin users' entry to smb.conf" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
    return ret;
}
