// The database directory moves off the system partition onto a data volume.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/pgsql/pgsql_steps.h"

#include <sys/stat.h>

#include "kivo_service_link.h"
#include "kvlib_settings.h"

extern "C" int UpdateMovePgSQL(void)
{
    using namespace kivo::updt::pgsql;
    if (KVLIBCConfSupportRaid() == 0) {
        KIVOServiceLinkSet(kServiceId, "/volume1/@database/pgsql");
        KVLIBCINFOSetKeyValue("runpgsql", "yes");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    }
    if (IsPgSQLBackupExist() && RenamePgSQL() == 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    struct stat st;
    if (::stat(kSystemDir, &st) != 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    char szVolume[4096] = {};
    const int found = UPDTFindVoltoMovePGSQL(szVolume, sizeof(szVolume));
    if (found > 0)
        UPDT_STEP_LOG(LOG_ERR,
                      "Insufficient volume space for backing up pgsql. Please make [%d] MB free space and try again.",
                      found);
    // Moved by an earlier walk: nothing left to do.
    if (found == 0 && !szVolume[0] && DatabaseOnVolume())
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    if (!szVolume[0]) {
        UPDT_STEP_LOG(LOG_ERR, "Not found volume for pgsql: ret=%d", found);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    // A copy that failed leaves the link and the service as they were.
    if (UPDTMovePgSQLToVolume(szVolume) != 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    KVLIBCINFOSetKeyValue("runpgsql", "yes");
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
