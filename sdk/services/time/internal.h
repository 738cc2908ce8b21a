#pragma once

#include <cstring>

#include "kivo_time.h"

namespace kivo::timecfg {

constexpr const char *kInfo = "/etc/kivoinfo.conf";
constexpr unsigned kLockEx = 0x800 | 0x6;
constexpr unsigned kLockSh = 0x800 | 0x5;
constexpr unsigned kLockBits = 0x800;
constexpr int kLockTimeoutSec = 5;

// Zone and server names end up in paths and ntp.conf lines: no "..", no
// blanks, no control characters.
inline bool PlainName(const char *sz)
{
    if (std::strstr(sz, ".."))
        return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(sz); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F)
            return false;
    return true;
}

}  // namespace kivo::timecfg
