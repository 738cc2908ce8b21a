/*
 * Chooses between custom and standard text for a push notification, then hands over to
 * KIVOPushserviceSendNotificationForToken. The custom mail file is named only if it has content
 * for the tag.
 */
#include "kivo_notify.h"

extern "C" void KIVOPushserviceSendNotificationEx(const char *szCategory,
                                                  const char *szTargetFilter, const char *szTag,
                                                  PKVLIBSZHASH *ppVars, PKVLIBSZHASH *ppExtra,
                                                  int synchronous)
{
    char subject[4096] = {}, body[4096] = {};
    // The subject and body serve only as a test that the tag exists; the sender reads them again.
    const bool custom = szTag && KIVOSysNotifyGetNotificationContent(
                                     SZF_NOTIFY_CUSTOM_MAILS, szTag, subject, sizeof subject, body,
                                     sizeof body) == 0;
    KIVOPushserviceSendNotificationForToken(szCategory, szTag,
                                            custom ? SZF_NOTIFY_CUSTOM_MAILS : nullptr,
                                            szTargetFilter, ppVars, ppExtra, synchronous);
}
