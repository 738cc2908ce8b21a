#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileGetPair(const char *szFile, PKVLIBSZHASH *ppHash)
{
    if (!szFile || !ppHash || !*ppHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    SzList pair(NewList(512));
    kivo::UniqueFile in;
    if (!pair || !(in = OpenForRead(szFile)))
        return -1;
    LineReader lines(in.get());
    std::string_view line;
    while (lines.Next(line)) {
        if (!IsComment(line) && SetLinePair(lines.Data(), pair, ppHash) < 0)
            return -1;
    }
    if (lines.Failed()) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    return (*ppHash)->nItems;
}
