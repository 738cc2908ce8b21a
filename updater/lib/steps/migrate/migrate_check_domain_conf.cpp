// A domain membership this model cannot keep: the device goes back to a
// workgroup.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/migrate/migrate_steps.h"

#include <strings.h>

#include "kivo_cxx/named_lock.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

extern "C" int MigrateCheckDomainConf(void)
{
    // UPDTGetDomainState also gives 0 when its query fails, so a membership that cannot be read is
    // left alone like one that does not exist.
    if (IsSupportDomain() || !UPDTGetDomainState()) {
        UPDT_STEP_LOG(LOG_ERR, "[%s] Skip removing domain config (is_support: %d, is_enabled: %d)", __func__,
                      IsSupportDomain(), UPDTGetDomainState());
        return 0;
    }
    // join only points at these arrays, so they must outlive the KIVOWinJoin1 call.
    char szName[] = "WorkGroup";
    char szEmpty[] = "";
    KIVOWINJOININFO join {};
    join.iJoinType = 0;
    join.bKeepService = 1;
    join.szName = szName;
    join.szAccount = szEmpty;
    join.szPassword = szEmpty;
    // This call alone decides the step's result. On failure the step ends before the joined flag
    // and enableduserhome are touched.
    if (KIVOWinJoin1(&join) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to clear domain info, errno=" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        UPDT_STEP_LOG(LOG_ERR, "[%s] %s to removing config of domain", __func__, "Failed");
        return -1;
    }
    // A failure here is only logged: the step still goes on to enableduserhome and returns 0.
    if (KIVOWinDomainJoinedSet(0) < 0)
        UPDT_STEP_LOG(LOG_ERR, "set domain config fail, errno=" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
    // Home folders of domain users are no more; a busy lock leaves the key.
    if (kivo::NamedLock lock(KVLIB_LOCK_INFO_EX, 5); lock)
        KVLIBCFileSetKeyValue(KVLIB_SZF_KIVOINFO, "enableduserhome", "no", KVLIB_SZ_KIVOINFO_FORMAT);
    UPDT_STEP_LOG(LOG_ERR, "[%s] %s to removing config of domain", __func__, "Success");
    return 0;
}
