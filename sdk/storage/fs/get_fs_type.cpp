#include <cerrno>
#include <sys/vfs.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_fs.h"

extern "C" int KIVOGetFSType(const char *szPath, int blCwdFallback)
{
    struct statfs sfs;
    if (szPath) {
        if (::statfs(szPath, &sfs) == 0)
            return kivo::storage::FsTypeFromMagic(static_cast<unsigned long>(sfs.f_type));
        if (errno != ENOENT || !blCwdFallback)
            return -1;
    } else if (!blCwdFallback) {
        return -1;
    }
    char szCwd[4097];
    if (!::getcwd(szCwd, sizeof szCwd))
        return -1;
    if (::statfs(szCwd, &sfs) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __func__, __LINE__, "statfs failed");
        return -1;
    }
    return kivo::storage::FsTypeFromMagic(static_cast<unsigned long>(sfs.f_type));
}
