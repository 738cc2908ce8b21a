#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileModifySection(const char *szFile, const char *szSection,
                                       const char *szNewName, PKVLIBSZHASH pHash, int flags,
                                       const char *szFormat)
{
    const bool replace = flags & KVLIBC_FILE_SECTION_REPLACE;
    if (!szFile || !szSection || flags < 0 || (szNewName && !CheckText(szNewName))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Refused before anything is written, not half-way through the file.
    if (replace && (KVLIBCFileCheckFormat(szFormat) != 1 || !CheckHashPairs(pHash))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *name = szNewName ? szNewName : szSection;
    bool inside = false;
    const int found = EditLines(szFile, ERR_READ_FAILED, [&](Rewriter &rw, std::string_view line) {
        if (IsHeader(line)) {
            inside = IsHeaderOf(line, szSection);
            // Every section of the name, duplicates too, is replaced or removed.
            if (inside)
                return replace && KVLIBCSzHash2File(rw.Out(), name, pHash, szFormat) != 0 ? -1 : 1;
        } else if (inside && !IsComment(line)) {
            return 0;  // the old pairs and blank lines go; comments stay
        }
        return rw.Write(line) ? 0 : -1;
    });
    return found > 0 ? 1 : found;
}
