/*
 * Sets only the kernel's time zone; the null time leaves the clock alone.
 */
#include <sys/time.h>

#include "platform_time.h"

extern "C" int PlatformSetKernelTimeZone(int minutesWest, int dstTime)
{
    struct timezone tz;
    tz.tz_minuteswest = minutesWest;
    tz.tz_dsttime = dstTime;
    return settimeofday(nullptr, &tz);
}
