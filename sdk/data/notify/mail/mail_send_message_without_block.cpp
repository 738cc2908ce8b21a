/*
 * Sends the tag's mail in the background, by calling KIVOMailSendMessage with synchronous set to
 * 0.
 */
#include "kivo_notify.h"

extern "C" void KIVOMailSendMessageWithoutBlock(const char *szTag, PKVLIBSZHASH *ppVars,
                                                const char *szToOverride,
                                                const KIVOMAILSETTING *pSetting)
{
    KIVOMailSendMessage(szTag, ppVars, szToOverride, pSetting, 0);
}
