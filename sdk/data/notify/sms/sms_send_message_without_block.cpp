/*
 * Drops a null or empty tag, then passes the send to RunMaybeInBackground. The callable captures
 * by reference, so it relies on this call's arguments while it runs.
 */
#include "../internal.h"
#include "kivo_notify.h"

using kivo::notify::RunMaybeInBackground;

extern "C" void KIVOSmsSendMessageWithoutBlock(const char *szTag, PKVLIBSZHASH *ppVars,
                                               const KIVOSMSSETTING *pSetting, int intervalKind,
                                               int phonePrefixMode)
{
    if (!szTag || !*szTag)
        return;
    RunMaybeInBackground(false, KIVO_LOG_SITE, [&] {
        KIVOSmsSendMessage(szTag, ppVars, pSetting, intervalKind, phonePrefixMode);
    });
}
