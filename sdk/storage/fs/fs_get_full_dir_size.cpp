#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

namespace {

// Sizes of the regular files below the open folder dfd (which it closes).
// Links to regular files count with their target's size; links to folders
// are never followed, so a link loop cannot recurse, and the process's
// working directory is left alone.
unsigned long long TreeSize(int dfd)
{
    kivo::UniqueDir dir(::fdopendir(dfd));
    if (!dir) {
        ::close(dfd);
        return 0;
    }
    unsigned long long sum = 0;
    while (const dirent *de = ::readdir(dir.get())) {
        const char *name = de->d_name;
        // Hidden names are not part of the tree, as "*" would not match them.
        if (name[0] == '.')
            continue;
        unsigned char type = de->d_type;
        struct stat st;
        bool haveStat = false;
        if (type == DT_UNKNOWN) {
            if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            haveStat = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            const int sub = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                sum += TreeSize(sub);
        } else if (type == DT_REG) {
            if (haveStat || ::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                sum += static_cast<unsigned long long>(st.st_size);
        } else if (type == DT_LNK) {
            if (::fstatat(dfd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
                sum += static_cast<unsigned long long>(st.st_size);
        }
    }
    return sum;
}

}  // namespace

extern "C" unsigned long long KIVOFSGetFullDirSize(const char *szDir)
{
    if (!szDir || !*szDir) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    struct stat st;
    if (::stat(szDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        KVLIBC_ERR_SET(kivo::storage::kErrNoDir);
        return 0;
    }
    const int dfd = ::open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return 0;
    }
    return TreeSize(dfd);
}
