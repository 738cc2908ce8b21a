/*
 * Sends an SMS through KIVOSmsSendMessage with the phone prefix mode fixed to SMS_PHONE_PLUS.
 */
#include "kivo_notify.h"

extern "C" void KIVOSmsSendMessageIntl(const char *szTag, PKVLIBSZHASH *ppVars,
                                       const KIVOSMSSETTING *pSetting, int intervalKind)
{
    KIVOSmsSendMessage(szTag, ppVars, pSetting, intervalKind, SMS_PHONE_PLUS);
}
