/*
 * Removes each line equal to szLine by leaving it out of the rewrite. Blanks and case count, and
 * szLine must come without a line end.
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileRemoveLine(const char *szFile, const char *szLine)
{
    if (!szFile || !szLine) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return EditLines(szFile, ERR_WRITE_FAILED, [&](Rewriter &rw, std::string_view line) {
        // The whole line, comment or not.
        if (WithoutLineEnd(line) == szLine)
            return 1;
        return rw.Write(line) ? 0 : -1;
    });
}
