#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
    if (!szFile || !szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        Rewriter rw;
        if (rw.Open(szFile) != 0)
            return -1;
        LineReader lines(rw.In());
        int dropped = 0;
        std::string_view line;
        while (lines.Next(line)) {
            if (LineHasKey(line, szKey))
                ++dropped;
            else if (!rw.Write(line))
                return -1;
        }
        if (dropped == 0 && !lines.Failed()) {
            rw.Discard();
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return 0;
        }
        return rw.Finish(ERR_WRITE_FAILED) == 0 ? dropped : -1;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
