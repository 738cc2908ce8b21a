/*
 * Sends a push notification with the synchronous flag at 0, which lets the work run in the
 * background.
 */
#include "kivo_notify.h"

extern "C" void KIVOPushserviceSendNotification(const char *szCategory, const char *szTargetFilter,
                                                const char *szTag, PKVLIBSZHASH *ppVars,
                                                PKVLIBSZHASH *ppExtra)
{
    KIVOPushserviceSendNotificationEx(szCategory, szTargetFilter, szTag, ppVars, ppExtra, 0);
}
