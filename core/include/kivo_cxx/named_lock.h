// A held named lock (kvlib_lock.h) that is released when it goes out of
// scope, so that no early return can leave a shared file locked.
// C++ only; not part of the C interface.
#pragma once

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

}  // namespace kivo
