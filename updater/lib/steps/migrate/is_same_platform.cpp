// The previous system's byte order and alignment against this one's.
#include "steps/common/step_log.h"
#include "steps/migrate/migrate_steps.h"

#include "kivo_system.h"

namespace {

constexpr const char* kOldRoot = "/.old_patch_info";
constexpr const char* kOldInfo = "/.old_patch_info/kivoinfo.conf";

// True only when the query does not fail and also leaves a name: a successful query with an empty
// result counts as unreadable.
bool OldPlatform(char (&szPlatform)[32])
{
    return KIVOSystemPlatformGet(kOldInfo, szPlatform, sizeof(szPlatform)) >= 0 && szPlatform[0];
}

}  // namespace

extern "C" int IsSameEndian(void)
{
    char szPlatform[32] = {};
    // These values stand when OldPlatform gives false: both orders are logged as -1 and the result
    // is -1.
    int oldEndian = -1, newEndian = -1, same = -1;
    if (OldPlatform(szPlatform)) {
        oldEndian = KIVOSystemEndianGet(kOldRoot, szPlatform);
        newEndian = KIVOSystemEndianGet(nullptr, nullptr);
        same = oldEndian == newEndian ? 1 : 0;
    }
    UPDT_STEP_LOG(LOG_ERR, "(%s) orginal endian: %d, new endian: %d", __func__, oldEndian, newEndian);
    return same;
}

extern "C" int IsSameMaxAlign(void)
{
    char szPlatform[32] = {};
    if (!OldPlatform(szPlatform))
        return -1;
    const int oldAlign = KIVOSystemMaxAlignGet(kOldRoot, szPlatform);
    const int newAlign = KIVOSystemMaxAlignGet(nullptr, nullptr);
    UPDT_STEP_LOG(LOG_ERR, "(%s) org alignment: %d(%s), new alignment: %d", __func__, oldAlign, szPlatform, newAlign);
    // Only equal values give 1: an old alignment of 4 against a new one of 8 gives 0.
    return oldAlign == newAlign ? 1 : 0;
}
