/*
 * Copies out the first line that matches a text, or the last one with KVLIBC_FILE_LINE_LAST,
 * without its line end. The result is the length plus one, or 0 when nothing matches.
 */
#include <cstring>

#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileGetLine(const char *szFile, const char *szMatch, char *szOut, int cbOut,
                                 int flags)
{
    if (!szFile || !szMatch || !szOut || cbOut <= 0 || flags < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile in = OpenForRead(szFile);
    if (!in)
        return -1;
    LineReader lines(in.get());
    std::string_view line;
    long result = 0;
    while (lines.Next(line)) {
        if (!LineMatches(line, szMatch, flags))
            continue;
        const std::string_view text = WithoutLineEnd(line);
        // Clearing the whole buffer supplies the NUL for the copy below and wipes what an earlier,
        // longer match left.
        memset(szOut, 0, static_cast<size_t>(cbOut));
        // The extra one keeps an empty matching line, which gives 1, apart from no match.
        result = static_cast<long>(text.size()) + 1;
        if (result <= cbOut)
            memcpy(szOut, text.data(), text.size());
        if (!(flags & KVLIBC_FILE_LINE_LAST))
            break;
    }
    if (lines.Failed()) {
        lines.RecordFailure(ERR_READ_FAILED);
        return -1;
    }
    if (result > cbOut) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (result == 0)
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return static_cast<int>(result);
}
