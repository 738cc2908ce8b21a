/*
 * Maps log levels to syslog severities: 6 informational, 4 warning, 3 error; others give -1.
 */
#include "internal.h"

extern "C" int KIVOLogSyslogSeverity(int level)
{
    switch (level) {
    case KIVO_LOG_LEVEL_INFO:
        return 6;
    case KIVO_LOG_LEVEL_WARN:
        return 4;
    case KIVO_LOG_LEVEL_ERR:
        return 3;
    default:
        return -1;
    }
}
