/*
 * Directory and locking helpers for the service links. VolumeMoveLock names its lock file after
 * the canonical path, so different spellings of one volume meet at the same lock, which is held
 * for the life of the object.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_fs.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo::servicelink {

int PrepareServiceDir(const char *szPath)
{
    return KIVOFSMkdirP(szPath, nullptr, 1, 1024, 100, 0755);
}

// Resolves links when the path exists. Otherwise only slashes are folded: "/a//b/" becomes "/a/b",
// and null gives an empty string.
std::string CanonicalPath(const char *szPath)
{
    char real[PATH_MAX];
    if (szPath && realpath(szPath, real))
        return real;
    std::string out;
    // Missing: fold the repeated and trailing slashes at least.
    for (const char *p = szPath ? szPath : ""; *p; ++p)
        if (*p != '/' || out.empty() || out.back() != '/')
            out += *p;
    // The size test keeps "/" itself from becoming empty.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Waits without limit for the lock. "/volume1" gives a file name ending in "lock_volmove_volume1".
// On failure fd_ is left unset here.
VolumeMoveLock::VolumeMoveLock(const std::string &volume)
{
    if (KVLIBCFileLockCheckDir() != 0)
        return;
    std::string name = KVLIB_LOCK_DIR "lock_volmove";
    for (char c : CanonicalPath(volume.c_str()))
        name += c == '/' ? '_' : c;
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // the flock alive after the destructor's close.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return;
    }
    int r;
    // A signal can interrupt the wait, which is then simply taken up again.
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        ::close(fd);
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return;
    }
    fd_ = fd;
}

VolumeMoveLock::~VolumeMoveLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing drops the flock
}

}  // namespace kivo::servicelink
