/*
 * Helpers for the S2S update and delete code: whether the tools are present, which record strings
 * may be passed to them, how the encrypted flag is written, and whether a run counts as started.
 */
#include "internal.h"
#include "kivo_share.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace kivo::backup::s2s {

bool Supported(bool allTools)
{
    if (KVLIBCConfIsSupport("support_s2s") != 1 || KVLIBCFileExist(kRemove) != 1)
        return false;
    return !allTools || (KVLIBCFileExist(kAdd) == 1 && KVLIBCFileExist(kRealtime) == 1);
}

const char *Encrypted(const KIVOSHARE *s)
{
    return (s->statusFlags & KIVO_SHARE_STATUS_ENCRYPTED) ? "1" : "0";
}

// 255 counts as not started, like a negative value; 0 to 254 pass.
bool Started(int rc)
{
    return rc >= 0 && rc != 255;
}

bool ToolArgsSafe(const KIVOSHARE *s)
{
    return (!s->szName || s->szName[0] != '-') && (!s->szPath || s->szPath[0] != '-');
}

}  // namespace kivo::backup::s2s
