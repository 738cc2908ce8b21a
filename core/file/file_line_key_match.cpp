/*
 * Tells whether a line's key is szKey and, as a side effect, cuts the caller's line at the "=".
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileLineKeyMatch(char *szLine, const char *szKey)
{
    if (!szLine || !szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    const std::string_view line(szLine);
    if (IsComment(line))
        return 0;
    const KeyField f = SplitKeyField(line);
    try {
        const bool match = Trimmed(f.raw) == szKey;
        // Cut whether or not the key matched: "a=1" becomes "a", with the value starting right
        // after the NUL.
        if (f.keyEnd != std::string_view::npos)
            szLine[f.keyEnd] = '\0';
        return match ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
