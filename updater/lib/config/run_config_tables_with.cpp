// One walk over the step tables at one start-up point.
#include "config/config_upgrade.h"
#include "kivo_cxx/account_change.h"

#include <unistd.h>

namespace {

int RunTable(const UPDT_CONFIG_STEP* pTable, unsigned int prevBuild, UPDT_CONFIG_EVENT event)
{
    int result = 0;
    if (!pTable)
        return 0;
    // The end row has neither name nor step; an unbound row keeps its name.
    for (const UPDT_CONFIG_STEP* pRow = pTable; pRow->szName || pRow->pfnStep; ++pRow) {
        if (UPDTRunConfigStep(pRow, prevBuild, event) < 0)
            result = -1;  // the later rows still run
    }
    return result;
}

}  // namespace

extern "C" int UPDTRunConfigTablesWith(unsigned int prevBuild, UPDT_CONFIG_EVENT event, int blMigration,
                                       const UPDT_CONFIG_TABLES* pTables)
{
    if (!pTables)
        pTables = &gUpdtConfigTables;
    // The steps read and change accounts: an account change a power cut
    // stopped is finished first.
    kivo::accounts::FinishPendingChange();
    int result = RunTable(pTables->pConfigSteps, prevBuild, event);
    if (blMigration && RunTable(pTables->pMigrationSteps, prevBuild, event) < 0)
        result = -1;
    // The steps add, remove and copy files in many folders, some through cp
    // and mkdir, which sync nothing: one sync puts all of it on disk before
    // the walk is reported done, where a sync of each folder would cost a
    // flush apiece.
    sync();
    return result;
}
