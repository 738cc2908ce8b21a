/*
 * Keeps a list file of the processes that are backing up or restoring shares, so that the two
 * kinds of work don't meet on one share. A section stands for a share, with pids as keys and
 * states as values. Work starts through KIVOBkpIShareWorkingCheckSet, which looks for the opposite
 * state and registers the caller under one lock, and ends through KIVOBkpIShareWorkingRemove.
 * Entries of dead processes don't block a start and are cleared by the removal.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {

constexpr const char *kList = KIVO_BKP_TMP_ROOT "/share_working.list";
// The section writer replaces the list by rename; a lock held on the list's
// own descriptor would not exclude a process that opened the new file.
constexpr const char *kLock = KIVO_BKP_TMP_ROOT "/share_working.list.lck";
constexpr const char *kBackingUp = "backingup";
constexpr const char *kRestoring = "restoring";

using Hash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;
using List = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

// The exclusive lock of the list, held until it goes.
class ListLock {
public:
    explicit ListLock(const char *openFailLine)
    {
        if (!kivo::backup::ScratchRootTrusted()) {
            KIVO_BKP_LOG(0, "[%s] is not a folder of root's alone.", KIVO_BKP_TMP_ROOT);
            return;
        }
        // Opened just to make sure the list exists; this descriptor closes when the constructor
        // ends.
        kivo::UniqueFd list(open(kList, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        fd_.reset(open(kLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!list || !fd_) {
            KIVO_BKP_LOG(0, "%s", openFailLine);
            fd_.reset();
            return;
        }
        int r;
        // A signal that interrupts the wait is no failure, so the call is repeated.
        while ((r = flock(fd_.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            KIVO_BKP_LOG(0, "File lock failed. [%s]", kLock);
            fd_.reset();
            return;
        }
        held_ = true;
    }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;
    // Unlocks on early returns. After an explicit Release() it does nothing, as held_ is already
    // false.
    ~ListLock() { Release(); }
    bool Held() const { return held_; }
    int Release()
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

private:
    kivo::UniqueFd fd_;
    bool held_ = false;
};

// The whole text must be a positive number: "12x" stops at "x" and an empty key converts nothing,
// so both count as dead.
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

}  // namespace

// Registers this process for the shares. The caller must hold the list lock, or a change by
// another writer between the read and the write would be lost. Taking a second ListLock here would
// block for good, because flock treats separate opens as separate holders. Shares done before a
// failure stay registered.
extern "C" int KIVOBkpIShareWorkingAdd(PKVLIBSZLIST pShares, const char *szState)
{
    if (!pShares || !szState) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    const std::string pid = Pid();
    for (int i = 0; i < pShares->nItem; ++i) {
        const char *share = KVLIBCSzListGet(pShares, i);
        Hash hash(KVLIBCSzHashAlloc(1024));
        if (!share || !hash) {
            KIVO_BKP_LOG(0, "Out of memory!!");
            return -1;
        }
        const int n = KVLIBCFileGetSection(kList, share, hash.addr());
        if (n < 0)
            return -1;
        // Touches this pid's key alone, so entries of other processes are written back as they
        // were.
        if (KVLIBCSzHashSetValue(hash.addr(), pid.c_str(), szState) < 0) {
            KIVO_BKP_LOG(0, "Set hash failed. key=[%s], value=[%s]", pid.c_str(), szState);
            return -1;
        }
        const int r = n > 0 ? KVLIBCFileSetSection(kList, share, share, hash.get(), nullptr)
                            : KVLIBCFileAddSection(kList, share, hash.get(), nullptr);
        if (r <= 0) {
            KIVO_BKP_LOG(0, "Add %s section failed.", share);
            return -1;
        }
    }
    return 0;
}

// Returns 1 if a live process has one of the shares in szOtherState, 0 once the caller is
// registered with szState, and -1 on failure. Checking and registering under the same lock keeps
// two processes with opposite work from both finding a share free.
extern "C" int KIVOBkpIShareWorkingCheckSet(PKVLIBSZLIST pShares, const char *szState, const char *szOtherState)
{
    if (!pShares || !szState || !szOtherState) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    const std::string openFail = std::string("Open file failed. [") + kList + "]";
    ListLock lock(openFail.c_str());
    if (!lock.Held())
        return -1;
    int result = 0;
    for (int i = 0; i < pShares->nItem && result == 0; ++i) {
        const char *share = KVLIBCSzListGet(pShares, i);
        Hash hash(KVLIBCSzHashAlloc(1024));
        if (!share || !hash) {
            KIVO_BKP_LOG(0, "Out of memory!!");
            result = -1;
            break;
        }
        const int n = KVLIBCFileGetSection(kList, share, hash.addr());
        if (n < 0) {
            KIVO_BKP_LOG(0, "KVLIBCFileGetSection() failed. [%s]", share);
            result = -1;
            break;
        }
        if (n == 0)
            continue;
        List keys(KVLIBCSzListAlloc(1024));
        // n was above 0, so getting no keys here is an error and not an unused share.
        if (!keys || KVLIBCSzHashEnumKey(hash.get(), keys.addr()) <= 0) {
            KIVO_BKP_LOG(0, "KVLIBCSzHashEnumKey() failed.");
            result = -1;
            break;
        }
        for (int k = 0; k < keys.get()->nItem; ++k) {
            const char *key = KVLIBCSzListGet(keys.get(), k);
            const char *value = key ? KVLIBCSzHashGetValue(hash.get(), key) : nullptr;
            // The caller's own pid is not exempt: its entry in the other state gives 1 as well.
            if (value && std::strcmp(value, szOtherState) == 0 && Alive(key)) {
                result = 1;
                break;
            }
        }
    }
    // Reached with 0 only after the shares have all passed, so a conflict on the last one
    // registers nothing.
    if (result == 0 && KIVOBkpIShareWorkingAdd(pShares, szState) != 0)
        result = -1;
    if (lock.Release() != 0)
        result = -1;
    return result;
}

// Works for either state, since the key is the pid alone. Shares already rewritten stay so when a
// later one fails.
extern "C" int KIVOBkpIShareWorkingRemove(PKVLIBSZLIST pShares)
{
    if (!pShares) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    const std::string openFail = std::string("Open file ") + kList + " failed.";
    ListLock lock(openFail.c_str());
    if (!lock.Held())
        return -1;
    const std::string pid = Pid();
    for (int i = 0; i < pShares->nItem; ++i) {
        const char *share = KVLIBCSzListGet(pShares, i);
        Hash hash(KVLIBCSzHashAlloc(1024));
        List keys(KVLIBCSzListAlloc(1024));
        if (!share || !hash || !keys) {
            KIVO_BKP_LOG(0, "Out of memory!!");
            return -1;
        }
        const int n = KVLIBCFileGetSection(kList, share, hash.addr());
        if (n < 0)
            return -1;
        if (n == 0)
            continue;
        KVLIBCSzHashRemoveKey(hash.get(), pid.c_str());
        // Entries of processes that died without ending their work go too.
        KVLIBCSzHashEnumKey(hash.get(), keys.addr());
        for (int k = 0; k < keys.get()->nItem; ++k) {
            const char *key = KVLIBCSzListGet(keys.get(), k);
            if (key && !Alive(key))
                KVLIBCSzHashRemoveKey(hash.get(), key);
        }
        // With keys 100 (caller), 200 (dead) and 300 (alive), the section is rewritten with 300
        // alone; without 300 it is removed.
        if (hash.get()->nItems > 0) {
            if (KVLIBCFileSetSection(kList, share, share, hash.get(), nullptr) < 1) {
                KIVO_BKP_LOG(0, "Modify %s section failed.", share);
                return -1;
            }
        } else if (KVLIBCFileRemoveSection(kList, share) < 0) {
            KIVO_BKP_LOG(0, "Remove %s section failed.", share);
            return -1;
        }
    }
    return lock.Release();
}

// More than a query: 0 means the caller is now listed as backing up, and the entry stays until
// KIVOBkpShareWorkingBackupEnd is called.
extern "C" int KIVOCheckIfShareRestoring(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingCheckSet(pShares, kBackingUp, kRestoring);
}

// The mirror case: 0 lists the caller as restoring, to be ended with
// KIVOBkpShareWorkingRestoreEnd.
extern "C" int KIVOCheckIfShareBackingup(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingCheckSet(pShares, kRestoring, kBackingUp);
}

extern "C" int KIVOBkpShareWorkingRestoreBegin(PKVLIBSZLIST pShares)
{
    return KIVOCheckIfShareBackingup(pShares);
}

extern "C" int KIVOBkpShareWorkingBackupEnd(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingRemove(pShares);
}

extern "C" int KIVOBkpShareWorkingRestoreEnd(PKVLIBSZLIST pShares)
{
    return KIVOBkpIShareWorkingRemove(pShares);
}

// Polls until no live process is restoring the shares, then returns 0 with the caller registered
// as backing up. Returns 1, unregistered, when pfnCancel gives nonzero; a null pfnCancel means the
// wait can't be cancelled. During the wait a marker file such as "job1.lock" for task "job1" is
// touched on each round.
extern "C" int KIVOBkpWaitShareRestoring(PKVLIBSZLIST pShares, const char *szTaskName, int (*pfnCancel)(void))
{
    // The task name becomes a file name in the shared folder.
    if (!szTaskName || !*szTaskName || std::strchr(szTaskName, '/') || !std::strcmp(szTaskName, ".") ||
        !std::strcmp(szTaskName, "..")) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    char marker[4096];
    if (std::snprintf(marker, sizeof marker, "%s/%s.%s", KIVO_BKP_TMP_ROOT, szTaskName, "lock") >=
        static_cast<int>(sizeof marker)) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    // Clears a marker left from before, so one appears only if this call has to wait.
    unlink(marker);
    int r = KIVOCheckIfShareRestoring(pShares);
    while (r == 1) {
        if (pfnCancel && pfnCancel()) {
            unlink(marker);
            return 1;
        }
        KVLIBCFileTouch(marker);
        sleep(KIVO_BKP_WAIT_SECONDS);
        r = KIVOCheckIfShareRestoring(pShares);
    }
    unlink(marker);
    if (r < 0) {
        KIVO_BKP_LOG(0, "KIVOCheckIfShareRestoring() failed.");
        return -1;
    }
    return 0;
}
