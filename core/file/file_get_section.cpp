#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileGetSection(const char *szFile, const char *szSection,
                                    PKVLIBSZHASH *ppHash)
{
    if (!szFile || !szSection || !ppHash || !*ppHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    SzList pair(NewList(512));
    kivo::UniqueFile in;
    if (!pair || !(in = OpenForRead(szFile)))
        return -1;
    LineReader lines(in.get());
    std::string_view line;
    bool inside = false;
    while (lines.Next(line)) {
        if (IsHeader(line)) {
            // Only the first section of the name is read.
            if (inside)
                break;
            inside = IsHeaderOf(line, szSection);
            continue;
        }
        // Comments are kept in place by the writers; reading them as pairs
        // would write them back as pairs too.
        if (inside && !IsComment(line) && SetLinePair(lines.Data(), pair, ppHash) < 0)
            return -1;
    }
    if (lines.Failed()) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    return (*ppHash)->nItems;
}
