// The deny list's walk on a descriptor the caller has opened and locked, and
// its record functions.
#pragma once

#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "kivo_autoblock.h"

namespace kivo::autoblock {

inline constexpr int kLockTimeoutSec = 5;

// The record function of an operation, or nullptr when the operation or one
// of its requirements is missing.
PFN_AUTOBLOCK_REC RecordFunction(const KIVOAUTOBLOCKMMAP& param, int fdOut, char** keys);

// Walks the locked descriptor's records in windows of 4096. 1, 0 or -1, as
// AutoBlockIMmapProcess.
int WalkLocked(const KIVOAUTOBLOCKMMAP& param, int fd, int fdOut, char** keys);

// 1 when the record holds an address and has not expired at `now`.
bool RecordLive(const KIVOAUTOBLOCKREC& rec, time_t now, uint32_t expire);

// The record's address, NUL or not within its 40 bytes.
inline std::string_view RecordAddr(const KIVOAUTOBLOCKREC& rec)
{
    return {rec.szAddr, strnlen(rec.szAddr, sizeof rec.szAddr)};
}

// Clears the umask for a scope: the list is shared by every login service.
class UmaskCleared {
public:
    UmaskCleared() : old_(::umask(0)) {}
    ~UmaskCleared() { ::umask(old_); }
    UmaskCleared(const UmaskCleared&) = delete;
    UmaskCleared& operator=(const UmaskCleared&) = delete;

private:
    mode_t old_;
};

}  // namespace kivo::autoblock
