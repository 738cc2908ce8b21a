/*
 * Formats a time as local text in one static buffer, which the next call overwrites.
 */
#include <ctime>

#include "internal.h"

extern "C" const char *KIVOLogTimeText(time_t t)
{
    static char text[32];
    struct tm tm;
    tzset();
    if (!localtime_r(&t, &tm) || strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm) == 0)
        text[0] = '\0';
    return text;
}
