#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOUserDBRebuild(void)
{
    using namespace kivo::user;
    // The set is built in a folder of its own (0700, a name no one could
    // take before us), so no other user can plant a link in its place.
    char szDir[256];
    std::snprintf(szDir, sizeof szDir, "%s.%d.XXXXXX", SZ_USERDB_TMP_BASE, static_cast<int>(getpid()));
    if (!mkdtemp(szDir)) {
        KIVO_LOG(LOG_ERR, "mkdtemp(%s) failed. errno=%d/%m", szDir, errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const std::string base = std::string(szDir) + "/set";
    PKIVOUSERDB pTmp = nullptr;
    int ret = 0;
    if (KIVOUserDBOpenFile(&pTmp, base.c_str()) < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        ret = -1;
    } else {
        RootEuid root;
        for (const SlotFile &f : kOpenOrder) {
            const std::string from = base + f.suffix;
            const std::string to = std::string(SZ_USERDB_BASE) + f.suffix;
            if (rename(from.c_str(), to.c_str()) != 0) {
                const int e = errno;
                KIVO_LOG(LOG_ERR, "rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), e);
                KVLIBC_ERR_SET(e == EACCES || e == EPERM ? ERR_PERMISSION_DENIED : ERR_RENAME_FAILED);
                ret = -1;
                break;
            }
        }
    }
    KIVOUserDBClose(pTmp);
    for (const SlotFile &f : kOpenOrder)
        unlink((base + f.suffix).c_str());
    rmdir(szDir);
    return ret;
}
