/*
 * Trims the text's tail in place; null is logged and gives -1.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_notify.h"

using kivo::notify::TrimTrailingSpace;

extern "C" int KIVOMailTrimTail(char *szText)
{
    if (!szText) {
        KIVO_LOG_FUNC(LOG_ERR, "parameter error");
        return -1;
    }
    TrimTrailingSpace(szText);
    return 0;
}
