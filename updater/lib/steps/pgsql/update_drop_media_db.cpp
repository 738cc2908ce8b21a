// The media server's database is rebuilt from the shares.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/pgsql/pgsql_steps.h"

extern "C" int UpdateDropMediaDB(void)
{
    // dropdb fails on the second walk (the database is gone): not a failure.
    int dropped = 0;
    const int err = kivo::updt::pgsql::WithDatabase(UPDTDropMediaDB, &dropped);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
