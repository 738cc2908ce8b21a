// Whether the device is joined to a domain, as the SMB settings say.
#include "steps/common/step_log.h"
#include "steps/migrate/migrate_steps.h"

#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int UPDTGetDomainState(void)
{
    char szName[256] = {};
    int bJoined = 0;
    if (WINIQuery1(szName, sizeof(szName), &bJoined, nullptr) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to WINIQuery1." KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return 0;
    }
    return bJoined ? 1 : 0;
}
