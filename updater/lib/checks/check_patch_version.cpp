#include <cstdio>
#include <syslog.h>

#include "internal.h"
#include "progress/progress.h"

using namespace updt::checks;

extern "C" int CheckPatchVersion(const UPDT_SYSTEM_VERSION *pSys, const UPDT_PATCH_VERSION *pVer,
                                 int isNetInstall, int mode, int *pCode)
{
    if (!pSys || !pVer || !pCode || (mode != 0 && mode != 1)) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (pSys->major <= 1 || pVer->major <= 1) {
        syslog(LOG_ERR, "%s:%d orgMajorVersion=%d, patch version: %d", __FILE_NAME__, __LINE__,
               pSys->major, pVer->major);
        *pCode = 13;
        return -1;
    }
    // The network installer writes a whole new system, so no stepping stone is needed.
    if (!isNetInstall && pSys->firmware <= 399) {
        syslog(LOG_ERR, "%s:%d orgQELVersion=%d", __FILE_NAME__, __LINE__, pSys->firmware);
        SetUserMessage(pSys->firmware <= 200 ? "Please upgrade to QEL 2.2 first."
                                             : "Please upgrade to QEL 4.0 first.");
        *pCode = 20;
        return -1;
    }
    const bool newer = mode == 0 ? pVer->buildnumber > pSys->buildnumber
                                 : pVer->buildnumber >= pSys->buildnumber;
    syslog(LOG_ERR, "%s:%d orgBuildNumber = %d, newBuildNumber=%d", __FILE_NAME__, __LINE__,
           pSys->buildnumber, pVer->buildnumber);
    if (!newer) {
        *pCode = 10;
        return -1;
    }
    char szLine[160];
    snprintf(szLine, sizeof szLine, "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d",
             pSys->major, pSys->minor, pSys->buildphase, pSys->buildnumber, pVer->major,
             pVer->minor, pVer->buildphase, pVer->buildnumber);
    UPDTAppendUpdateLog(szLine);
    return 0;
}
