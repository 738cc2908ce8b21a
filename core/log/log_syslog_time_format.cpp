/*
 * Formats a time as local time without a zone offset; a buffer too small for the whole text is an
 * error.
 */
#include <ctime>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOLogSyslogTimeFormat(time_t t, char *szTime, int cbTime)
{
    struct tm tm;
    tzset();
    if (!szTime || cbTime <= 0 || !localtime_r(&t, &tm) ||
        strftime(szTime, static_cast<size_t>(cbTime), "%Y-%m-%dT%H:%M:%S", &tm) == 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return 0;
}
