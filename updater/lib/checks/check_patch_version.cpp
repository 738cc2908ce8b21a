/*
 * Decides whether a package may replace a given system, by major version, then firmware number,
 * then build number. The first failing test sets the exit code; absent arguments or an unknown
 * mode leave it untouched.
 */
#include <cstdio>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "progress/progress.h"

using namespace updt::checks;

extern "C" int CheckPatchVersion(const UPDT_SYSTEM_VERSION *pSys, const UPDT_PATCH_VERSION *pVer,
                                 int isNetInstall, int mode, int *pCode)
{
    if (!pSys || !pVer || !pCode || (mode != 0 && mode != 1)) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Comes before the firmware test, so a 1.x system gets code 13 and not 20.
    if (pSys->major <= 1 || pVer->major <= 1) {
        KIVO_LOG(LOG_ERR, "orgMajorVersion=%d, patch version: %d", pSys->major, pVer->major);
        *pCode = 13;
        return -1;
    }
    // The network installer writes a whole new system, so no stepping stone is needed.
    if (!isNetInstall && pSys->firmware <= 399) {
        KIVO_LOG(LOG_ERR, "orgQELVersion=%d", pSys->firmware);
        // Firmware is major x 100 + minor: 2.0 is 200 and is sent to 2.2, 3.2 is 302 and is sent
        // to 4.0, while 4.0 is 400 and passes the gate.
        UPDTSetExtraMessage(pSys->firmware <= 200 ? "Please upgrade to QEL 2.2 first."
                                             : "Please upgrade to QEL 4.0 first.");
        *pCode = 20;
        return -1;
    }
    // With equal build numbers mode 0 refuses and mode 1 accepts, so a network install may repeat
    // the build on the disk.
    const bool newer = mode == 0 ? pVer->buildnumber > pSys->buildnumber
                                 : pVer->buildnumber >= pSys->buildnumber;
    KIVO_LOG(LOG_ERR, "orgBuildNumber = %d, newBuildNumber=%d", pSys->buildnumber,
             pVer->buildnumber);
    if (!newer) {
        *pCode = 10;
        return -1;
    }
    char szLine[160];
    snprintf(szLine, sizeof szLine, "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d",
             pSys->major, pSys->minor, pSys->buildphase, pSys->buildnumber, pVer->major,
             pVer->minor, pVer->buildphase, pVer->buildnumber);
    // Reached only when every test has passed, so refused packages leave no line in the update
    // log.
    UPDTAppendUpdateLog(szLine);
    return 0;
}
