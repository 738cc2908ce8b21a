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
    const std::string_view find(szFind), replace(szReplace);
    return EditLines(szFile, ERR_READ_FAILED, [&](Rewriter &rw, std::string_view line) {
        // Left to right; replaced text is not searched again.
        int count = 0;
        size_t from = 0;
        for (size_t at; (at = line.find(find, from)) != std::string_view::npos;
             from = at + find.size(), ++count) {
            if (!rw.Write(line.substr(from, at - from)) || !rw.Write(replace))
                return -1;
        }
        return rw.Write(line.substr(from)) ? count : -1;
    });
}
