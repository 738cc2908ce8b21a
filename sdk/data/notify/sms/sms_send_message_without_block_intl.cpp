/*
 * Forwards to KIVOSmsSendMessageWithoutBlock with the phone prefix mode fixed to SMS_PHONE_PLUS.
 */
#include "kivo_notify.h"

extern "C" void KIVOSmsSendMessageWithoutBlockIntl(const char *szTag, PKVLIBSZHASH *ppVars,
                                                   const KIVOSMSSETTING *pSetting,
                                                   int intervalKind)
{
    KIVOSmsSendMessageWithoutBlock(szTag, ppVars, pSetting, intervalKind, SMS_PHONE_PLUS);
}
