/*
 * Makes a folder together with its missing parents, by calling itself on the parent path before
 * the mkdir.
 */
#include <cerrno>
#include <libgen.h>
#include <string>
#include <sys/stat.h>

#include "internal.h"

extern "C" int KIVOBkpPrepareDir(const char *szPath)
{
    if (!szPath)
        return -1;
    struct stat st;
    if (lstat(szPath, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        KIVO_BKP_LOG(0, "[%s] is not directory", szPath);
        return -1;
    }
    // ENOTDIR: a parent is no folder, which the parent's own check reports.
    if (errno != ENOENT && errno != ENOTDIR)
        return -1;
    // dirname may write into its argument, so it works on a copy.
    std::string copy(szPath);
    const std::string parent = dirname(copy.data());
    // EEXIST is accepted because another process may create the folder after the lstat above.
    if (KIVOBkpPrepareDir(parent.c_str()) != 0 || (mkdir(szPath, 0777) != 0 && errno != EEXIST)) {
        KIVO_BKP_LOG(0, "mkdir [%s] fail", szPath);
        return -1;
    }
    return 0;
}
