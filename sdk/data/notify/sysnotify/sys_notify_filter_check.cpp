/*
 * Checks a tag and channel against the default filter file.
 */
#include "kivo_notify.h"

extern "C" int KIVOSysNotifyFilterCheck(const char *szTag, const char *szChannel)
{
    return KIVOSysNotifyFilterCheckEx(szTag, szChannel, SZF_NOTIFY_FILTER);
}
