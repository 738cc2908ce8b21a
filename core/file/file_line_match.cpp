/*
 * Opens the line matcher to C callers; bad arguments give 0, as no match does, but also set an
 * error.
 */
#include "internal.h"

extern "C" int KVLIBCFileLineMatch(const char *szLine, const char *szText, int flags)
{
    if (!szLine || !szText || flags < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    return kivo::core::file::NoThrow(
        [&] { return kivo::core::file::LineMatches(szLine, szText, flags) ? 1 : 0; }, 0);
}
