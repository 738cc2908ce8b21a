// The previous system's byte order against this one's.
#include "steps/common/step_log.h"
#include "steps/migrate/internal.h"
#include "steps/migrate/migrate_steps.h"

#include "kivo_system.h"

using namespace kivo::updater::migrate;

extern "C" int IsSameEndian(void)
{
    char szPlatform[32] = {};
    // All three start at -1, so when the old platform name cannot be read the log shows -1 twice
    // and the caller gets -1, unknown, not 0, different.
    int oldEndian = -1, newEndian = -1, same = -1;
    if (OldPlatform(szPlatform)) {
        oldEndian = KIVOSystemEndianGet(kOldRoot, szPlatform);
        newEndian = KIVOSystemEndianGet(nullptr, nullptr);
        same = oldEndian == newEndian ? 1 : 0;
    }
    UPDT_STEP_LOG(LOG_ERR, "(%s) orginal endian: %d, new endian: %d", __func__, oldEndian, newEndian);
    return same;
}
