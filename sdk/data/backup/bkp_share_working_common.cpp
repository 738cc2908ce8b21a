/*
 * Provides the lock around the working list and the pid helpers its readers and writers use. A
 * ListLock is taken in the constructor, which can't return an error, so callers must test Held()
 * before touching the list. Release() reports a failed unlock and does nothing when called again.
 */
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "internal.h"
#include "kvlib_exec.h"

namespace kivo::backup::share_working {

namespace {

// The section writer replaces the list by rename; a lock held on the list's
// own descriptor would not exclude a process that opened the new file.
constexpr const char *kLock = KIVO_BKP_TMP_ROOT "/share_working.list.lck";

}  // namespace

ListLock::ListLock(const char *openFailLine)
{
    if (!kivo::backup::ScratchRootTrusted()) {
        KIVO_BKP_LOG(0, "[%s] is not a folder of root's alone.", KIVO_BKP_TMP_ROOT);
        return;
    }
    // Needed just so that the list exists; the descriptor is closed at the end of the constructor,
    // while the one for the lock file is kept.
    kivo::UniqueFd list(open(kList, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    fd_.reset(open(kLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!list || !fd_) {
        KIVO_BKP_LOG(0, "%s", openFailLine);
        fd_.reset();
        return;
    }
    int r;
    // Repeats the wait when a signal interrupts it.
    while ((r = flock(fd_.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        KIVO_BKP_LOG(0, "File lock failed. [%s]", kLock);
        fd_.reset();
        return;
    }
    held_ = true;
}

int ListLock::Release()
{
    if (!held_)
        return 0;
    held_ = false;
    const int r = flock(fd_.get(), LOCK_UN);
    fd_.reset();
    if (r != 0) {
        KIVO_BKP_LOG(0, "File lock failed. [%s]", kLock);
        return -1;
    }
    return 0;
}

// Text that isn't wholly a positive number, such as "12x" or "-5", counts as dead without a
// process lookup.
bool Alive(const char *key)
{
    char *end = nullptr;
    const long pid = std::strtol(key, &end, 10);
    return end != key && *end == '\0' && pid > 0 && KVLIBCIsAliveByPid(static_cast<pid_t>(pid)) == 1;
}

std::string Pid()
{
    return std::to_string(getpid());
}

}  // namespace kivo::backup::share_working
