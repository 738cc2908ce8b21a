#include <syslog.h>

#include "internal.h"

extern "C" int CheckSystemPartitionSize(const UPDT_PATCH_VERSION *pVer)
{
    if (!pVer) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (IsSysPartitionSufficient(pVer->extractsize))
        return 0;
    updt::checks::SetUserMessage("System volume is insufficient to extract upgrade patch, please "
                                 "backup all files and restore to factory default.");
    return -1;
}
