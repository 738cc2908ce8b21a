#pragma once

#include <cstdio>

#include "kivo_power.h"

namespace kivo::power {

// Reads list `list` of a schedule stream: the item count, or -1 when the
// stream has no header of that list.
int ReadList(FILE *fp, int list, int max, KIVOPOWERSCHEDITEM items[]);

inline int Pack(const KIVOPOWERSCHEDITEM &it)
{
    return ((it.enabled & 0x1) << 24) + ((it.wdayMask & 0x7F) << 16) + ((it.hour & 0x1F) << 8) +
           (it.minute & 0x3F);
}

inline KIVOPOWERSCHEDITEM Unpack(int n)
{
    const unsigned u = static_cast<unsigned>(n);
    return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

}  // namespace kivo::power
