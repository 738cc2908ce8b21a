#include <syslog.h>

#include "internal.h"

using namespace updt::checks;

extern "C" int CheckVersionOnDisk(const char *szDir, int isNetInstall)
{
    // Only the network installer may look at a system disk it does not run from.
    if (!szDir || isNetInstall == 0) {
        syslog(LOG_ERR, "%s:%d Bad parameters: is network install: %d", __FILE_NAME__, __LINE__,
               isNetInstall);
        return -1;
    }
    TmpRootMount root;
    if (root.Mount() != 0)
        return 5;
    UPDT_SYSTEM_VERSION disk{};
    int code = 0;
    if (GetSystemVersion(SZ_UPDT_TMP_ROOT, &disk, &code) != 0)
        return 0;
    UPDT_PATCH_VERSION ver{};
    if (GetPatchVersion(szDir, &ver, &code) != 0)
        return code;
    if (CheckPatchVersion(&disk, &ver, 1, 1, &code) != 0)
        return code;
    return 0;
}
