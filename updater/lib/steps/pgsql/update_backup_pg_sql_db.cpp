// The application databases saved before the database format changes.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/pgsql/pgsql_steps.h"

extern "C" int UpdateBackupPgSqlDB(void)
{
    int dumps = 0;
    int err = kivo::updt::pgsql::WithDatabase(UPDTBackupPgSqlDB, &dumps);
    // A dump that failed leaves nothing to restore after the change: say so.
    if (dumps < 0)
        err = -1;
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
