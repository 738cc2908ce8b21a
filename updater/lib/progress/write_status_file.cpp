/*
 * Overwrites the start of a status file under an exclusive lock, which keeps writers that take the
 * same lock from mixing their records. Bytes past the new text stay as they were.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "internal.h"
#include "progress.h"

namespace {
// Twenty pauses of 337 microseconds make a wait of at least 6.7 ms before giving up, so a lock
// held for long cannot block the run.
constexpr int kStatusLockRetries = 20;
constexpr useconds_t kLockPauseUs = 337;
}  // namespace

extern "C" int UPDTWriteStatusFile(const char *szPath, const char *szText, int wait)
{
    if (!szPath || !szText) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Never truncate: the upgrade page may read between our open and write.
    kivo::UniqueFd fd = updt::progress::OpenOwnFile(szPath);
    if (!fd)
        return -1;

    // The lock is tried without blocking; with wait 0, a lock held elsewhere gives -2 at once.
    bool locked = flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    for (int i = 0; !locked && wait && i < kStatusLockRetries; ++i) {
        usleep(kLockPauseUs);
        locked = flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    }
    if (!locked)
        return -2;

    const size_t len = strlen(szText);
    ssize_t n = pwrite(fd.get(), szText, len, 0);
    flock(fd.get(), LOCK_UN);
    // A short write is a failure too: 8 of 12 bytes give -3.
    return n == static_cast<ssize_t>(len) ? 0 : -3;
}
