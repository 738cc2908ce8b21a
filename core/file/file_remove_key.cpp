/*
 * Removes a key by leaving its lines out of the rewrite: all of them, in whatever section, while
 * comments stay.
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
    if (!szFile || !szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return EditLines(szFile, ERR_WRITE_FAILED, [&](Rewriter &rw, std::string_view line) {
        if (LineHasKey(line, szKey))
            return 1;
        return rw.Write(line) ? 0 : -1;
    });
}
