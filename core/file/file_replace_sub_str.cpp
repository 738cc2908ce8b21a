#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileReplaceSubStr(const char *szFile, const char *szFind,
                                       const char *szReplace)
{
    // A line break in either would join lines or add new ones.
    if (!szFile || !szFind || !*szFind || !CheckText(szFind) || !CheckText(szReplace)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        Rewriter rw;
        if (rw.Open(szFile) != 0)
            return -1;
        const std::string_view find(szFind), replace(szReplace);
        LineReader lines(rw.In());
        int count = 0;
        std::string_view line;
        while (lines.Next(line)) {
            // Left to right; replaced text is not searched again.
            size_t from = 0;
            for (size_t at; (at = line.find(find, from)) != std::string_view::npos;
                 from = at + find.size(), ++count) {
                if (!rw.Write(line.substr(from, at - from)) || !rw.Write(replace))
                    return -1;
            }
            if (!rw.Write(line.substr(from)))
                return -1;
        }
        if (count == 0 && !rw.ReadFailed()) {
            rw.Discard();
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return 0;
        }
        return rw.Finish(ERR_READ_FAILED) == 0 ? count : -1;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
