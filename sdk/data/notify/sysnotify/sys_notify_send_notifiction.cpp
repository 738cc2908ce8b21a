#include "kivo_notify.h"

extern "C" int KIVOSysNotifySendWithFilter(const char *szTag, const char *szTemplateDir,
                                           const char *szFilterFile, PKVLIBSZHASH *ppVars,
                                           int synchronous)
{
    return KIVOSysNotifySendByTag(szTag, szTemplateDir, szFilterFile, ppVars, synchronous,
                                  SMS_PHONE_BY_SETTING);
}

extern "C" int KIVOSysNotifySendNotifictionEx(const char *szTag, PKVLIBSZHASH *ppVars,
                                              int synchronous)
{
    char subject[4096] = {}, body[4096] = {};
    const bool custom = szTag && KIVOSysNotifyGetNotificationContent(
                                     SZF_NOTIFY_CUSTOM_MAILS, szTag, subject, sizeof subject, body,
                                     sizeof body) == 0;
    return KIVOSysNotifySendWithFilter(szTag, custom ? SZD_NOTIFY_CUSTOM : nullptr,
                                       SZF_NOTIFY_FILTER, ppVars, synchronous);
}

extern "C" int KIVOSysNotifySendNotifiction(const char *szTag, PKVLIBSZHASH *ppVars)
{
    return KIVOSysNotifySendNotifictionEx(szTag, ppVars, 0);
}
