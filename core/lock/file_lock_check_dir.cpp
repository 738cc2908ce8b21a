#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/own_tmp_path.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace kivo::core::lock {
namespace {

constexpr const char* kDir = "/tmp/lock";

// The folder of the last full check, kept open so that later locks need not
// look at it again; its identity tells whether the descriptor still is it
// (a program may have closed it and reused the number).
struct KeptFolder {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};
KeptFolder g_kept;

void Forget()
{
    if (g_kept.fd >= 0)
        ::close(g_kept.fd);
    g_kept = {};
}

// Root's own folder, made 0700 first so nobody else gets in before it is
// ours, then the usual 0755: the files in it are 0600, so other users can
// list them but never open one.
UniqueFd OpenOwnFolder()
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        struct stat st;
        if (!ClaimTmpPath(kDir, S_IFDIR, &st))
            break;
        if (st.st_mode == 0 && ::mkdir(kDir, 0700) != 0 && errno != EEXIST)
            break;
        UniqueFd fd(::open(kDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd || ::fstat(fd.get(), &st) != 0 || !OwnTmpObject(st, S_IFDIR))
            continue;  // replaced in between: looked at again
        if ((st.st_mode & 07777) != 0755 && ::fchmod(fd.get(), 0755) != 0)
            break;
        return fd;
    }
    return UniqueFd();
}

bool OwnLockFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && OwnTmpObject(st, S_IFREG) && (st.st_mode & 077) == 0;
}

// One lock file: a missing one is made 0600, anything else in its place (a
// link, a folder, a file another mode or owner left) is put aside for a new
// one. Only root writes in the folder, so this finds such things only where
// an older library or a hand left them.
bool FixFile(int dirFd, const char* name)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (OwnTmpObject(st, S_IFREG) && (st.st_mode & 077) == 0)
                return true;
            if (!PutAside(dirFd, name))
                return false;
        } else if (errno != ENOENT) {
            return false;
        }
        const UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

int KeptFd()
{
    struct stat st;
    if (g_kept.fd >= 0 && ::fstat(g_kept.fd, &st) == 0 && st.st_dev == g_kept.dev && st.st_ino == g_kept.ino &&
        st.st_nlink > 0)
        return g_kept.fd;
    Forget();
    return -1;
}

FILE* OpenKept(const char* szName, int flags)
{
    const int dirFd = KeptFd();
    if (dirFd < 0)
        return nullptr;
    UniqueFd fd(::openat(dirFd, szName, flags | O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd || !OwnLockFile(fd.get()))
        return nullptr;
    FILE* fp = ::fdopen(fd.get(), "r");
    if (fp)
        fd.release();  // the stream owns it now
    return fp;
}

}  // namespace

int CheckFolder()
{
    Forget();
    DropIdle();
    UniqueFd dir = OpenOwnFolder();
    if (!dir) {
        KVLIBC_ERR_SET(ERR_LOCK_DIR);
        return -1;
    }
    for (KVLIBFILELOCK* e = Table(); e->bit; ++e) {
        if (!FixFile(dir.get(), std::strrchr(e->szPath, '/') + 1)) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
    }
    struct stat st;
    if (::fstat(dir.get(), &st) != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_DIR);
        return -1;
    }
    g_kept = {dir.release(), st.st_dev, st.st_ino};
    return 0;
}

int EnsureFolder()
{
    return KeptFd() >= 0 ? 0 : CheckFolder();
}

FILE* OpenInFolder(const char* szName, int flags)
{
    if (FILE* fp = OpenKept(szName, flags))
        return fp;
    // The kept folder has gone, or what is in it is not ours: the full look
    // puts right what it can, then one more open.
    if (CheckFolder() != 0)
        return nullptr;
    if (FILE* fp = OpenKept(szName, flags))
        return fp;
    KVLIBC_ERR_SET(ERR_OPEN_FAILED);
    return nullptr;
}

}  // namespace kivo::core::lock

extern "C" int KVLIBCFileLockCheckDir(void)
{
    // The folder and its files are root's: another user neither makes nor
    // opens them (see KVLIBCFileLock).
    if (::geteuid() != 0)
        return 0;
    return kivo::core::lock::CheckFolder();
}
