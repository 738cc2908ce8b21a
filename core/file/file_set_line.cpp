/*
 * Replaces the line that FindLine picks, or deletes it when szNewLine is null; a missing file is
 * created with the new line alone. The result is 1 for a change, 0 when nothing matched and -1 on
 * failure.
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileSetLine(const char *szFile, const char *szMatch, const char *szNewLine,
                                 int flags)
{
    if (!szFile || !szMatch || flags < 0 || (szNewLine && !CheckText(szNewLine))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return EditFile(szFile, ERR_READ_FAILED, [&](Rewriter& rw) {
        // Stays 0 for a missing file, while found lines count from 1.
        long pos = 0;
        if (rw.Existed()) {
            pos = FindLine(rw, szMatch, flags);
            if (pos < 0)
                return -1;
        }
        // Deleting from a missing file finds nothing; it creates nothing either.
        if (pos == 0 && (rw.Existed() || !szNewLine)) {
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return 0;
        }
        return CopyWithLineAt(rw, pos, szNewLine, rw.Existed()) ? 1 : -1;
    });
}
