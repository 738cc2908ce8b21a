/*
 * Deletes a folder tree depth first: entries are unlinked or, if they are directories, handed to
 * the same function, and the emptied folder goes last. Types come from lstat, so a symbolic link
 * is unlinked as an entry and not descended into. The first failure inside the tree stops the work
 * and leaves the rest in place.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"

using kivo::UniqueDir;
using kivo::backup::OpenDir;

extern "C" int KIVOBkpRemoveDir(const char *szPath)
{
    if (!szPath) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    struct stat st;
    if (lstat(szPath, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode)) {
        unlink(szPath);
        return 0;
    }
    UniqueDir d = OpenDir(szPath);
    if (!d) {
        KIVO_BKP_LOG(0, "opendir %s failed.", szPath);
        return -1;
    }
    while (const dirent *e = readdir(d.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        char entry[4096];
        // snprintf returns the length it needed, so 4096 or more means the path was cut and could
        // name something else.
        if (std::snprintf(entry, sizeof entry, "%s/%s", szPath, e->d_name) >= static_cast<int>(sizeof entry)) {
            KIVO_BKP_LOG(0, "stat %s failed.", entry);
            return -1;
        }
        if (lstat(entry, &st) != 0) {
            KIVO_BKP_LOG(0, "stat %s failed.", entry);
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            if (KIVOBkpRemoveDir(entry) != 0)
                return -1;
        } else if (unlink(entry) != 0) {
            KIVO_BKP_LOG(0, "unlink %s failed.", entry);
            return -1;
        }
    }
    d.reset();
    if (rmdir(szPath) != 0) {
        KIVO_BKP_LOG(0, "Remove %s failed.", szPath);
        return -1;
    }
    return 0;
}
