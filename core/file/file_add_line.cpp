#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileAddLine(const char *szFile, const char *szMatch, const char *szLine,
                                 int flags)
{
    if (!szFile || !CheckText(szLine) || flags < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Appending goes through the rewrite too: no half line is ever left at the end.
    return EditFile(szFile, ERR_READ_FAILED, [&](Rewriter& rw) {
        const bool after = flags & KVLIBC_FILE_LINE_AFTER;
        long pos = after ? 0 : 1;  // no search text: first, or past the end
        if (rw.Existed() && szMatch) {
            pos = FindLine(rw, szMatch, flags);
            if (pos < 0)
                return -1;
            if (pos == 0) {
                KVLIBC_ERR_SET(ERR_NOT_FOUND);
                return 0;
            }
            if (after)
                ++pos;
        }
        return CopyWithLineAt(rw, pos, szLine, false) ? 1 : -1;
    });
}
