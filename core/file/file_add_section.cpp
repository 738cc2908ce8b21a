#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileAddSection(const char *szFile, const char *szSection, PKVLIBSZHASH pHash,
                                    const char *szFormat)
{
    if (!szFile || !szSection || !pHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Added through a rewrite, not in place, so that a failure part-way
    // never leaves half a section at the end of the file.
    return EditFile(szFile, ERR_READ_FAILED, [&](Rewriter& rw) {
        bool endsWithNewline = false;
        if (rw.Existed()) {
            LineReader& lines = rw.Lines();
            std::string_view line;
            while (lines.Next(line)) {
                if (IsHeaderOf(line, szSection))
                    return 0;
                if (!rw.Write(line))
                    return -1;
                endsWithNewline = EndsWithNewline(line);
            }
        }
        return (endsWithNewline || rw.Write("\n")) &&
                       KVLIBCSzHash2File(rw.Out(), szSection, pHash, szFormat) == 0
                   ? 1
                   : -1;
    });
}
