/*
 * Turns a language code, matched without regard to case, and a kind (Windows, DOS or Mac) into the
 * converter index that KVLIBCUnicodeOpenConvertor takes.
 */
#include <strings.h>

#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace {

struct Language {
    const char *code;
    int windows;
    int dos;
};

// The numbers are positions in the converter table, so both tables must change together: "ger"
// gives 15 (kivo_win_westeuro_1252) for Windows and 4 (kivo_win_westeuro) for DOS.
constexpr Language kLanguages[] = {
    {"utf8", 0, 0},  {"enu", 15, 2}, {"fre", 15, 4}, {"ger", 15, 4}, {"ita", 15, 4}, {"spn", 15, 4},
    {"cht", 12, 12}, {"chs", 10, 10}, {"jpn", 9, 9},  {"krn", 11, 11}, {"ptb", 15, 4}, {"rus", 14, 8},
    {"dan", 15, 4},  {"nor", 15, 4}, {"sve", 15, 4}, {"nld", 15, 4}, {"plk", 13, 5}, {"ptg", 15, 4},
    {"hun", 13, 5},  {"trk", 17, 6}, {"csy", 13, 5}, {"ara", 18, 18},
};

int BadKind(int kind)
{
    KIVO_LOG(LOG_ERR, "Bad parameter (%d).", kind);
    KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    return -1;
}

}  // namespace

extern "C" int KVLIBCUnicodeCodepageValueParse(int kind, const char *szLang)
{
    if (!szLang)
        return BadKind(kind);
    for (const Language &l : kLanguages) {
        if (strcasecmp(l.code, szLang) != 0)
            continue;
        switch (kind) {
        case KVLIBUNICODE_KIND_WINDOWS:
        case KVLIBUNICODE_KIND_WINDOWS2:
            return l.windows;
        case KVLIBUNICODE_KIND_DOS:
            return l.dos;
        case KVLIBUNICODE_KIND_MAC:
            // One offset serves every language, so the Mac converters must stand in the same order
            // as the Windows ones; UTF-8 has no Mac form and keeps its index.
            return l.windows == KVLIBUNICODE_CP_UTF8 ? KVLIBUNICODE_CP_UTF8 : l.windows + KVLIBUNICODE_MAC_OFFSET;
        default:
            return BadKind(kind);
        }
    }
    // An unknown language gives -1 with no error recorded, whatever the kind.
    return -1;
}
