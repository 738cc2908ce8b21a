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
    try {
        Rewriter rw;
        if (rw.Open(szFile) != 0)
            return -1;
        LineReader lines(rw.In());
        bool found = false;
        bool inside = false;
        std::string_view line;
        while (lines.Next(line)) {
            if (IsHeader(line)) {
                inside = IsHeaderOf(line, szSection);
                if (inside) {
                    // Every section of the name, duplicates too, is replaced or removed.
                    found = true;
                    if (replace && KVLIBCSzHash2File(rw.Out(), name, pHash, szFormat) != 0)
                        return -1;
                    continue;
                }
            } else if (inside && !IsComment(line)) {
                continue;
            }
            if (!rw.Write(line))
                return -1;
        }
        if (!found && !rw.ReadFailed()) {
            rw.Discard();
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return 0;
        }
        return rw.Finish(ERR_READ_FAILED) == 0 ? 1 : -1;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
