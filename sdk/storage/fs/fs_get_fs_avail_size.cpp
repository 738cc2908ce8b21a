/*
 * Returns the bytes an unprivileged user can still write, leaving out reserved blocks. A result of
 * 0 means full or failed.
 */
#include <sys/vfs.h>

#include "kivo_cxx/log.h"
#include "kivo_fs.h"

extern "C" unsigned long long KIVOFSGetFSAvailSize(const char *szPath)
{
    if (!szPath) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__, "bad parameter");
        return 0;
    }
    struct statfs sfs;
    if (::statfs(szPath, &sfs) != 0)
        return 0;
    return static_cast<unsigned long long>(sfs.f_bavail) * static_cast<unsigned long long>(sfs.f_bsize);
}
