#include "kivo_cxx/volume_move_lock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo {
namespace {

struct Hold {
    int fd;
    int count;
};

// Per thread, each with its own open lock file: flock shuts out the other
// threads of this process as it shuts out other processes.
std::map<std::string, Hold> &HeldHere()
{
    thread_local std::map<std::string, Hold> held;
    return held;
}

std::string Parent(const std::string &p)
{
    const size_t slash = p.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : p.substr(0, slash);
}

// The mount point of the file system that holds (or will hold) szPath:
// "/volume2/", "/volume2/@tmp/x" and a link into /volume2 all name one
// staging area.
bool MountPointOf(const char *szPath, std::string *out)
{
    if (!szPath || !*szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    std::string p(szPath);
    if (p[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return false;
        }
        p = std::string(cwd) + "/" + p;
    }
    char real[PATH_MAX];
    while (!realpath(p.c_str(), real)) {
        if (p == "/") {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return false;
        }
        p = Parent(p);
    }
    p = real;
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    while (p != "/") {
        struct stat up;
        const std::string parent = Parent(p);
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        p = parent;
    }
    *out = p;
    return true;
}

}  // namespace

VolumeMoveLock::VolumeMoveLock(const char *szPath)
{
    std::string volume;
    if (!MountPointOf(szPath, &volume))
        return;
    auto &held = HeldHere();
    if (auto it = held.find(volume); it != held.end()) {
        ++it->second.count;
        key_ = volume;
        return;
    }
    if (KVLIBCFileLockCheckDir() != 0)
        return;
    std::string file = KVLIB_LOCK_DIR "lock_volmove";
    for (char c : volume)
        file += c == '/' ? '_' : c;
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return;
    }
    int r;
    while ((r = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return;
    }
    held[volume] = {fd.release(), 1};
    key_ = volume;
}

VolumeMoveLock::~VolumeMoveLock()
{
    if (key_.empty())
        return;
    auto &held = HeldHere();
    auto it = held.find(key_);
    if (it != held.end() && --it->second.count == 0) {
        ::close(it->second.fd);  // closing drops the flock
        held.erase(it);
    }
}

}  // namespace kivo
