#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/own_tmp_path.h"

namespace updt::progress {
namespace {

// Room for a few rounds with someone laying the same path again.
constexpr int kTries = 4;

bool IsOwn(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

}  // namespace

bool ClaimOwnFile(const char *szPath)
{
    for (int i = 0; i < kTries; ++i) {
        struct stat st;
        if (lstat(szPath, &st) != 0)
            return errno == ENOENT;
        if (IsOwn(st))
            return true;
        if (!kivo::PutAside(AT_FDCWD, szPath))
            return false;
    }
    return false;
}

kivo::UniqueFd OpenOwnFile(const char *szPath)
{
    for (int i = 0; i < kTries; ++i) {
        // O_NONBLOCK: a fifo laid there must not hold the run.
        kivo::UniqueFd fd(open(szPath, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd && errno == ENOENT) {
            fd.reset(open(szPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (fd)
                return fd;
            if (errno == EEXIST)
                continue;  // laid there meanwhile: look at it again
            return {};
        }
        // A link (ELOOP), a folder, a socket: not ours. Any other failure
        // says nothing about what lies there.
        if (!fd && errno != ELOOP && errno != EISDIR && errno != ENXIO)
            return {};
        struct stat st;
        if (fd && fstat(fd.get(), &st) == 0 && IsOwn(st)) {
            const int flags = fcntl(fd.get(), F_GETFL);
            if (flags >= 0)
                fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        fd.reset();
        if (!kivo::PutAside(AT_FDCWD, szPath))
            return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace updt::progress
