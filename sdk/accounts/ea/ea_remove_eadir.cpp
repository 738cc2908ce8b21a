/*
 * Removes the folder of a side file once nothing worth keeping is left in it. The caller passes
 * the side file's path, and the file itself may already have been moved or deleted. The folder is
 * scanned first, then its ".cover" and the folder itself are deleted; -1 also covers the normal
 * case of a folder still in use.
 */
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

extern "C" int EARemoveEADir(const char *szSideFilePath)
{
    if (!szSideFilePath)
        return -1;
    const std::string side(szSideFilePath);
    const size_t slash = side.rfind('/');
    if (slash == std::string::npos)
        return -1;
    const std::string dir = kivo::FolderOf(side);
    kivo::UniqueDir d(opendir(dir.c_str()));
    if (!d) {
        // A folder that is already gone is expected and not logged.
        if (errno != ENOENT)
            KIVO_LOG(LOG_ERR, "(%s) failed to opendir %s, reason=%s.\n", __func__, dir.c_str(), std::strerror(errno));
        return -1;
    }
    // Only a ".cover" may be left; anything else keeps the folder.
    bool empty = true;
    while (dirent *e = readdir(d.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        struct stat st;
        // ".cover" is passed over only as a regular file; a directory or link of that name keeps
        // the folder.
        if (std::strcmp(e->d_name, ".cover") == 0 &&
            fstatat(dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            continue;
        empty = false;
        break;
    }
    d.reset();
    if (!empty)
        return -1;
    // The result is not needed, as there may be no cover. rmdir refuses a folder that is not
    // empty, so an entry added since the scan is not lost.
    unlink((dir + "/.cover").c_str());
    return rmdir(dir.c_str()) == 0 ? 0 : -1;
}
