/*
 * Chooses between the custom template directory and none, then sends with the default filter file.
 */
#include "kivo_notify.h"

extern "C" int KIVOSysNotifySendNotifictionEx(const char *szTag, PKVLIBSZHASH *ppVars,
                                              int synchronous)
{
    char subject[4096] = {}, body[4096] = {};
    // The read is only a probe, and its text is discarded. A null tag skips it and is refused
    // later by KIVOSysNotifySendByTag.
    const bool custom = szTag && KIVOSysNotifyGetNotificationContent(
                                     SZF_NOTIFY_CUSTOM_MAILS, szTag, subject, sizeof subject, body,
                                     sizeof body) == 0;
    return KIVOSysNotifySendWithFilter(szTag, custom ? SZD_NOTIFY_CUSTOM : nullptr,
                                       SZF_NOTIFY_FILTER, ppVars, synchronous);
}
