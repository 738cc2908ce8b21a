/*
 * Runs the upgrade checks in a fixed order and turns the first failure into an updater exit code.
 * The package's version record is read first because every later check uses it.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "state/state.h"

extern "C" int AnalyzePatch(int isNetInstall, PUPDT_PATCH_VERSION pVer)
{
    if (!pVer) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(pVer, 0, sizeof *pVer);
    int code = 0;
    if (GetPatchVersion(gszUpdaterDir, pVer, &code) != 0)
        return code;
    if (CheckSystemPartitionSize(pVer) != 0)
        return 16;
    UPDT_SYSTEM_VERSION running{};
    if (GetSystemVersion("/", &running, &code) != 0)
        return code;
    if (CheckPatchVersion(&running, pVer, isNetInstall, 0, &code) != 0)
        return code;
    if (CheckPatchUnique(&running, pVer) != 0)
        return 12;
    if (CheckPackageSize(pVer) != 0)
        return 16;
    // Null stands for the directory because pVer already holds the package's version.
    return isNetInstall ? updt::checks::CompareWithSystemDisk(nullptr, pVer) : 0;
}
