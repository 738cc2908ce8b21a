/*
 * Names a share's status: "normal", "encrypt" for locked, "decrypt" for encrypted but open, or
 * "other". The result is 0 even without a buffer.
 */
#include <cstdio>

#include "kivo_share.h"

extern "C" int ShareStatusTextGet(unsigned int statusFlags, char *szBuf, int cbBuf)
{
    const char *text = "other";
    if (ShareStatusIsNormal(statusFlags))
        text = "normal";
    else if (statusFlags & KIVO_SHARE_STATUS_ENCRYPTED)
        text = statusFlags & KIVO_SHARE_STATUS_LOCKED ? "encrypt" : "decrypt";
    if (szBuf && cbBuf > 0)
        std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", text);
    return 0;
}
