/*
 * Writes the current local date and time to six ints, from year down to second. On failure the
 * array is left untouched.
 */
#include <ctime>

#include "kivo_time.h"
#include "kvlib_error.h"

extern "C" int KIVODateGet(int out[6])
{
    const time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1)) {
        KVLIBC_ERR_SET(ERR_KILL_FAILED);
        return -1;
    }
    struct tm tm;
    if (!localtime_r(&now, &tm)) {
        KVLIBC_ERR_SET(ERR_KILL_FAILED);
        return -1;
    }
    // The tm fields count years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out[0] = tm.tm_year + 1900;
    out[1] = tm.tm_mon + 1;
    out[2] = tm.tm_mday;
    out[3] = tm.tm_hour;
    out[4] = tm.tm_min;
    out[5] = tm.tm_sec;
    return 0;
}
