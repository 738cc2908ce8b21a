// The database service around the dump and drop steps.
#include "steps/common/step_log.h"
#include "steps/pgsql/pgsql_steps.h"

#include "kvlib_exec.h"

namespace kivo::updt::pgsql {

int WithDatabase(int (*work)(void), int* pWork)
{
    int result = 0;
    // A start script that exits non-zero did not start the database.
    if (KVLIBCExec(kStartScript, "start", nullptr, nullptr, nullptr) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "failed to start postgre database.");
        result = -1;
    }
    *pWork = work();
    if (KVLIBCExec(kStartScript, "stop", nullptr, nullptr, nullptr) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "failed to stop postgre database.");
        result = -1;
    }
    return result;
}

void ReindexMedia()
{
    KVLIBCExec("/usr/kivo/bin/kivoindex", "-R", "all", nullptr, nullptr);
}

}  // namespace kivo::updt::pgsql
