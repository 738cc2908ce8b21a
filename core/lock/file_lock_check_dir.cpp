#include <cerrno>
#include <fcntl.h>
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

    for (KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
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
