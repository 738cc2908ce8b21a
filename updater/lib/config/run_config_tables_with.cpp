// One walk over the step tables at one start-up point.
#include "config/config_upgrade.h"
#include "kivo_cxx/account_change.h"

#include <unistd.h>

namespace {

// A row bound to a build runs at one boot only: once the device is past that
// build nothing would redo what a power cut took from it.
bool RunsOnce(const UPDT_CONFIG_STEP& row, unsigned int prevBuild, UPDT_CONFIG_EVENT event)
{
    return row.pfnStep && row.threshold != 0 && UPDTConfigRowAdmits(row, prevBuild, event);
}

int RunTable(const UPDT_CONFIG_STEP* pTable, unsigned int prevBuild, UPDT_CONFIG_EVENT event, bool& ranOnce)
{
    int result = 0;
    if (!pTable)
        return 0;
    // The end row has neither name nor step; an unbound row keeps its name.
    for (const UPDT_CONFIG_STEP* pRow = pTable; pRow->szName || pRow->pfnStep; ++pRow) {
        ranOnce = ranOnce || RunsOnce(*pRow, prevBuild, event);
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
    bool ranOnce = false;
    int result = RunTable(pTables->pConfigSteps, prevBuild, event, ranOnce);
    if (blMigration && RunTable(pTables->pMigrationSteps, prevBuild, event, ranOnce) < 0)
        result = -1;
    // The steps add, remove and copy files in many folders, some through cp
    // and mkdir, which sync nothing: one sync puts all of it on disk before
    // the walk is reported done, where a sync of each folder would cost a
    // flush apiece. The rows of every build redo their work at this point of
    // every boot, before what follows it starts: a walk of those alone (the
    // start-up of a device that booted this build before) leaves the flush
    // of the whole machine's caches, which a busy disk makes the longest
    // part of the start, to the system.
    if (ranOnce)
        sync();
    return result;
}
