// A held named lock (kvlib_lock.h) that is released when it goes out of
// scope, so that no early return can leave a shared file locked.
// C++ only; not part of the C interface.
#pragma once

#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo {

class NamedLock {
public:
    // Takes the locks of `flags` (bits | mode) within timeoutSec seconds.
    NamedLock(unsigned int flags, int timeoutSec)
        : bits_(flags & ~KVLIB_LOCK_MODE_MASK), held_(KVLIBCFileLock(flags, timeoutSec) == 0)
    {
    }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    ~NamedLock() { Release(); }

    bool Held() const { return held_; }
    explicit operator bool() const { return held_; }
    // Releases now and reports KVLIBCFileUnlock's result (0 when not held).
    int Release()
    {
        if (!held_)
            return 0;
        held_ = false;
        return KVLIBCFileUnlock(bits_);
    }

private:
    unsigned int bits_;
    bool held_;
};

// The named locks of one library call, taken shared to read or exclusive to
// change: not held means ERR_LOCK_BUSY is set, and a release that fails sets
// ERR_UNLOCK_FAILED, whether it runs by Release() or on scope exit.
class LockGuard {
public:
    LockGuard(unsigned int bits, bool exclusive, int timeoutSec = 5)
        : lock_(bits | (exclusive ? KVLIB_LOCK_EX : KVLIB_LOCK_SH), timeoutSec)
    {
        if (!lock_)
            KVLIBC_ERR_SET(ERR_LOCK_BUSY);
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    ~LockGuard() { Release(); }

    bool Held() const { return lock_.Held(); }
    explicit operator bool() const { return lock_.Held(); }
    // 0, or -1 with ERR_UNLOCK_FAILED.
    int Release()
    {
        if (lock_.Release() == 0)
            return 0;
        KVLIBC_ERR_SET(ERR_UNLOCK_FAILED);
        return -1;
    }

private:
    NamedLock lock_;
};

}  // namespace kivo
