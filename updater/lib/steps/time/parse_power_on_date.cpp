/*
 * Turns an old power-on date into a schedule item, folding the seven weekday flags into one bit
 * mask.
 */
#include "steps/time/time_steps.h"

#include <cstdio>

namespace kivo::updt {

bool ParsePowerOnDate(const char* szDate, bool enabled, KIVOPOWERSCHEDITEM& item)
{
    int hour = 0, minute = 0, day[7] = {};
    if (!szDate || std::sscanf(szDate, "%d:%d,%d,%d,%d,%d,%d,%d,%d", &hour, &minute, &day[0], &day[1], &day[2],
                               &day[3], &day[4], &day[5], &day[6]) != 9)
        return false;
    // The item is first written here, so a rejected string leaves it unchanged.
    item.enabled = enabled ? 1 : 0;
    // Out of range either way: midnight, rather than a value that wraps.
    item.hour = static_cast<unsigned char>(hour < 0 || hour > 23 ? 0 : hour);
    item.minute = static_cast<unsigned char>(minute < 0 || minute > 59 ? 0 : minute);
    item.wdayMask = 0;
    // Flag d sets bit d: "7:30,0,1,0,0,1,0,0" gives 2 + 16 = 18.
    for (int d = 0; d < 7; ++d)
        if (day[d] != 0)
            item.wdayMask = static_cast<unsigned char>(item.wdayMask | (1u << d));
    return true;
}

}  // namespace kivo::updt
