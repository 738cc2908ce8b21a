/*
 * Accepts a package only if its model identifier equals the device's in the first 32 characters,
 * ignoring case; absent records fail as a mismatch does.
 */
#include <strings.h>

#include "checks.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int CheckPatchUnique(const UPDT_SYSTEM_VERSION *pSys, const UPDT_PATCH_VERSION *pVer)
{
    if (!pSys || !pVer) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (strncasecmp(pSys->szUnique, pVer->szUnique, 32) != 0) {
        KIVO_LOG(LOG_ERR, "Org Unique = [%s], New Unique=[%s]", pSys->szUnique, pVer->szUnique);
        return -1;
    }
    return 0;
}
