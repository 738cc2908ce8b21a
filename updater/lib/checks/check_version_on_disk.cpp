#include <syslog.h>

#include "internal.h"

extern "C" int CheckVersionOnDisk(const char *szDir, int isNetInstall)
{
    // Only the network installer may look at a system disk it does not run from.
    if (!szDir || isNetInstall == 0) {
        syslog(LOG_ERR, "%s:%d Bad parameters: is network install: %d", __FILE_NAME__, __LINE__,
               isNetInstall);
        return -1;
    }
    return updt::checks::CompareWithSystemDisk(szDir, nullptr);
}
