/*
 * Calls KIVOSysNotifySendByTag with SMS_PHONE_BY_SETTING, so the phone prefix mode is not the
 * caller's choice.
 */
#include "kivo_notify.h"

extern "C" int KIVOSysNotifySendWithFilter(const char *szTag, const char *szTemplateDir,
                                           const char *szFilterFile, PKVLIBSZHASH *ppVars,
                                           int synchronous)
{
    return KIVOSysNotifySendByTag(szTag, szTemplateDir, szFilterFile, ppVars, synchronous,
                                  SMS_PHONE_BY_SETTING);
}
