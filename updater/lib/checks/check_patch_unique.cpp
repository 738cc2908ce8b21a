#include <strings.h>
#include <syslog.h>

#include "checks.h"

extern "C" int CheckPatchUnique(const UPDT_SYSTEM_VERSION *pSys, const UPDT_PATCH_VERSION *pVer)
{
    if (!pSys || !pVer) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (strncasecmp(pSys->szUnique, pVer->szUnique, 32) != 0) {
        syslog(LOG_ERR, "%s:%d Org Unique = [%s], New Unique=[%s]", __FILE_NAME__, __LINE__,
               pSys->szUnique, pVer->szUnique);
        return -1;
    }
    return 0;
}
