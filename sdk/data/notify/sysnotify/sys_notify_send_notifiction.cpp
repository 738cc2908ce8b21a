/*
 * Sends a tag's notification with the synchronous flag set to 0.
 */
#include "kivo_notify.h"

extern "C" int KIVOSysNotifySendNotifiction(const char *szTag, PKVLIBSZHASH *ppVars)
{
    return KIVOSysNotifySendNotifictionEx(szTag, ppVars, 0);
}
