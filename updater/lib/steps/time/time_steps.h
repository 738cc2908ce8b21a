// What the time, schedule and power steps share. C++ only.
#pragma once

#include <string_view>

#include "kivo_power.h"

namespace kivo::updt {

// Moves the value of szFrom to szTo in the device settings (cbValue bytes
// read). Returns 1 moved, 0 nothing to move, -1 a write or removal failed.
// Each case logs "Failed to get/add/remove <key> in /etc/kivoinfo.conf."
// followed by szBeforeState and the error state, at the caller's line.
int MoveInfoKey(const char* szFrom, const char* szTo, int cbValue, const char* szBeforeState, int line);

// An old power-on date "H:M,d0,d1,d2,d3,d4,d5,d6" (seven weekday flags) as a
// schedule item; false unless all nine numbers are there. Hours above 23 and
// minutes above 59, or below 0, become 0.
bool ParsePowerOnDate(const char* szDate, bool enabled, KIVOPOWERSCHEDITEM& item);

}  // namespace kivo::updt
