/*
 * Resolves a volume path to its device and lets KIVOFSGetExtTypeByDev read the type from there.
 */
#include "../util/internal.h"
#include "kivo_fs.h"

extern "C" int KIVOFSGetExtType(const char *szVolPath)
{
    if (!szVolPath) {
        KIVO_LOG(LOG_ERR, "bad parameter");
        return -1;
    }
    char szDev[64];
    if (KIVOFSVolPathToDevPath(szVolPath, szDev, sizeof szDev) != 0)
        return -1;
    return KIVOFSGetExtTypeByDev(szDev);
}
