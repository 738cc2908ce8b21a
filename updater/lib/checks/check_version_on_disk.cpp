#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int CheckVersionOnDisk(const char *szDir, int isNetInstall)
{
    // Only the network installer may look at a system disk it does not run from.
    if (!szDir || isNetInstall == 0) {
        KIVO_LOG(LOG_ERR, "Bad parameters: is network install: %d", isNetInstall);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return updt::checks::CompareWithSystemDisk(szDir, nullptr);
}
