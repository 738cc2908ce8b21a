#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace {

// Opens a lock file for flock: never through a link, never inherited by a child.
FILE* OpenLockFile(const char* path)
{
    kivo::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return nullptr;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    FILE* fp = ::fdopen(fd.get(), "r");
    if (fp)
        fd.release();  // the stream owns it now
    return fp;
}

enum class Attempt { kHeld, kBusy, kRefused };

// One walk of the table. Keeps nothing it took when not everything was taken.
Attempt TryOnce(unsigned wanted, int mode)
{
    unsigned acquired = 0, touched = 0;
    for (KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
        if (!(e->bit & wanted))
            continue;
        if (e->fp) {
            ++e->refCount;
            acquired |= e->bit;
            touched |= e->bit;
            // Upgrading our own shared hold could deadlock against another
            // process doing the same; refuse it outright.
            if (e->mode == KVLIB_LOCK_SH && mode == KVLIB_LOCK_EX) {
                KVLIBCFileUnlock(touched);
                return Attempt::kRefused;
            }
            continue;
        }
        e->fp = OpenLockFile(e->szPath);
        if (!e->fp)
            continue;
        e->refCount = 1;
        touched |= e->bit;
        if (::flock(fileno(e->fp), mode) != 0) {
            KVLIBCFileUnlock(touched);
            return Attempt::kBusy;
        }
        e->mode = mode;
        acquired |= e->bit;
    }
    if (acquired == wanted)
        return Attempt::kHeld;
    KVLIBCFileUnlock(acquired);
    return Attempt::kBusy;
}

}  // namespace

extern "C" int KVLIBCFileLock(unsigned int flags, int timeoutSec)
{
    if (KVLIBCFileLockCheckDir() != 0)
        return -1;
    // A blocking mode is taken as its non-blocking twin: the time-out waits.
    const int mode = static_cast<int>(flags & KVLIB_LOCK_MODE_MASK) | LOCK_NB;
    const unsigned wanted = flags & kivo::core::lock::kAllBits;
    if (mode != KVLIB_LOCK_SH && mode != KVLIB_LOCK_EX) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (timeoutSec < 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    const long long attempts = static_cast<long long>(timeoutSec) * 20 + 1;
    for (long long i = 0; i < attempts; ++i) {
        if (i > 0) {
            struct timespec pause = {0, 50 * 1000 * 1000};
            while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
        }
        switch (TryOnce(wanted, mode)) {
        case Attempt::kHeld:
            return 0;
        case Attempt::kRefused:
            KVLIBC_ERR_SET(ERR_LOCK_BUSY);
            return -1;
        case Attempt::kBusy:
            break;
        }
    }
    KVLIBC_ERR_SET(ERR_LOCK_BUSY);
    return -1;
}
