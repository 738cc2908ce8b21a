#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileRemoveLine(const char *szFile, const char *szLine)
{
    if (!szFile || !szLine) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        Rewriter rw;
        if (rw.Open(szFile) != 0)
            return -1;
        LineReader lines(rw.In());
        int removed = 0;
        std::string_view line;
        while (lines.Next(line)) {
            // The whole line, comment or not.
            if (WithoutLineEnd(line) == szLine)
                ++removed;
            else if (!rw.Write(line))
                return -1;
        }
        if (removed == 0 && !rw.ReadFailed()) {
            rw.Discard();
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return 0;
        }
        return rw.Finish(ERR_WRITE_FAILED) == 0 ? removed : -1;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
