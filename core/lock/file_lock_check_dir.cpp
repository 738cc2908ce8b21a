#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace {

// The folder sits in world-writable /tmp: whoever owns or can write it could
// swap the lock files and break the exclusion. Only root's own folder (or this
// user's, for a program not run as root) writable by nobody else will do.
bool TrustedDir(const struct stat& st)
{
    if (!S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The names of the folder's entries the folder itself says are plain files;
// an entry of unknown type is left for a look of its own.
std::set<std::string> PlainFiles(const char* dir)
{
    std::set<std::string> names;
    DIR* d = ::opendir(dir);
    if (!d)
        return names;
    while (const dirent* de = ::readdir(d))
        if (de->d_type == DT_REG)
            names.insert(de->d_name);
    ::closedir(d);
    return names;
}

}  // namespace

extern "C" int KVLIBCFileLockCheckDir(void)
{
    constexpr const char* dir = "/tmp/lock";
    struct stat st;
    if (::lstat(dir, &st) != 0) {
        if (errno != ENOENT || (::mkdir(dir, 0700) != 0 && errno != EEXIST)) {
            KVLIBC_ERR_SET(ERR_LOCK_DIR);
            return -1;
        }
        // Made 0700 first so nobody else gets in before it is ours; then the
        // usual 0755 so other users can take shared locks.
        if (::lstat(dir, &st) != 0 || !TrustedDir(st) || ::chmod(dir, 0755) != 0) {
            KVLIBC_ERR_SET(ERR_LOCK_DIR);
            return -1;
        }
    } else if (!TrustedDir(st)) {
        KVLIBC_ERR_SET(ERR_LOCK_DIR);
        return -1;
    }

    // Every lock takes this walk: one read of the folder tells which files are
    // there as plain files, and only the others are looked at one by one.
    const std::set<std::string> plain = PlainFiles(dir);
    for (KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
        const char* const slash = std::strrchr(e->szPath, '/');
        if (slash && plain.count(slash + 1))
            continue;
        if (::lstat(e->szPath, &st) == 0 && S_ISREG(st.st_mode))
            continue;
        // A link or other object in the way fails here (O_NOFOLLOW, O_WRONLY).
        const kivo::UniqueFd fd(
            ::open(e->szPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        if (!fd) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
        // Readable by all whatever the umask, so any user can take a shared lock.
        ::fchmod(fd.get(), 0644);
    }
    return 0;
}
