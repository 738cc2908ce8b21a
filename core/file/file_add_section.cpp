#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileAddSection(const char *szFile, const char *szSection, PKVLIBSZHASH pHash,
                                    const char *szFormat)
{
    if (!szFile || !szSection || !pHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow([&] {
        // Added through a rewrite, not in place, so that a failure part-way
        // never leaves half a section at the end of the file.
        Rewriter rw;
        if (rw.Open(szFile, Rewriter::kCreate) != 0)
            return -1;
        bool endsWithNewline = false;
        if (rw.Existed()) {
            LineReader lines(rw.In());
            std::string_view line;
            while (lines.Next(line)) {
                if (IsHeaderOf(line, szSection)) {
                    rw.Discard();
                    return 0;
                }
                if (!rw.Write(line))
                    return -1;
                endsWithNewline = EndsWithNewline(line);
            }
        }
        if ((!endsWithNewline && !rw.Write("\n")) ||
            KVLIBCSzHash2File(rw.Out(), szSection, pHash, szFormat) != 0)
            return -1;
        return rw.Finish(ERR_READ_FAILED) == 0 ? 1 : -1;
    });
}
