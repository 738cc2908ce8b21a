#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

namespace kivo::backup {

UniqueDir OpenDir(const char *path)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *d = fdopendir(fd);
    if (!d)
        close(fd);
    return UniqueDir(d);
}

bool ScratchRootTrusted()
{
    // Under world-writable /tmp: a folder someone else owns or can write
    // could be swapped for a link into anything root then fills or removes.
    struct stat st;
    if (lstat(KIVO_BKP_TMP_ROOT, &st) != 0) {
        if (errno != ENOENT || (mkdir(KIVO_BKP_TMP_ROOT, 0700) != 0 && errno != EEXIST))
            return false;
        if (lstat(KIVO_BKP_TMP_ROOT, &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700)
            chmod(KIVO_BKP_TMP_ROOT, 0755);
        if (lstat(KIVO_BKP_TMP_ROOT, &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid()) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace kivo::backup
