#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::ea;

namespace kivo::ea {

// Removes the old per-file folder once it is empty: a folder still holding
// other kinds stays. 0, or -1 (0x3900).
int DropOldDir(const char *szOldDir)
{
    if (rmdir(szOldDir) == 0 || errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT)
        return 0;
    KVLIBC_ERR_SET(ERR_FILE_NOT_REMOVABLE);
    return -1;
}

}  // namespace kivo::ea

extern "C" int EAIUpgradeResource(const char *szPath)
{
    char oldPath[4096], newPath[4096];
    if (EAPath(0, szPath, SZ_EA_OLD_RESOURCE, oldPath, sizeof oldPath) != 0 ||
        EAPath(1, szPath, SZ_EA_KIND_RESOURCE, newPath, sizeof newPath) != 0)
        return -1;
    if (Exists(newPath))
        return 1;
    if (!Exists(oldPath))
        return 2;
    if (rename(oldPath, newPath) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    // The flags are applied when they can be; a failure is only recorded.
    const int code = KVLIBCErrGet();
    if (EAIApplyFinderFlags(szPath, newPath) == 0)
        KVLIBCErrSetCode(code);
    std::string dir(oldPath);
    dir.resize(dir.rfind('/'));
    return DropOldDir(dir.c_str());
}
