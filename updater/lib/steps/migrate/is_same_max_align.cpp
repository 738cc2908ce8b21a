// The previous system's alignment against this one's.
#include "steps/common/step_log.h"
#include "steps/migrate/internal.h"
#include "steps/migrate/migrate_steps.h"

#include "kivo_system.h"

using namespace kivo::updater::migrate;

extern "C" int IsSameMaxAlign(void)
{
    char szPlatform[32] = {};
    // Without the old platform name there is nothing to compare: -1 goes back before the log line,
    // and MigrateCheckKivoLog acts on it as it does on a difference.
    if (!OldPlatform(szPlatform))
        return -1;
    const int oldAlign = KIVOSystemMaxAlignGet(kOldRoot, szPlatform);
    const int newAlign = KIVOSystemMaxAlignGet(nullptr, nullptr);
    UPDT_STEP_LOG(LOG_ERR, "(%s) org alignment: %d(%s), new alignment: %d", __func__, oldAlign, szPlatform, newAlign);
    return oldAlign == newAlign ? 1 : 0;
}
