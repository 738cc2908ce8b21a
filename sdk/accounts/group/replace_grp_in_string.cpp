/*
 * Renames one group in a comma-separated list. It returns 1 with a new string that the caller must
 * free, 0 with *ppOut pointing at szList itself when nothing matched, and -1 on failure.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

extern "C" int ReplaceGrpInString(const char* szList, char** ppOut, const char* szOldGroup, const char* szNewGroup)
{
    // *ppOut must be null on entry, so a pointer the caller still holds is not overwritten.
    if (!szList || !ppOut || *ppOut || !szOldGroup || !szNewGroup || std::strlen(szOldGroup) > 128 ||
        std::strlen(szNewGroup) > 128) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Whole "@" items only, in any case: "@staffing" is another group and
    // "bob@staff" a user, and "@Staff" names the same group as "@staff".
    const std::string oldItem = std::string("@") + szOldGroup;
    std::string out;
    bool bReplaced = false;
    std::string_view rest(szList);
    // Renaming "staff" to "crew" turns "bob,@Staff,@staffing" into "bob,@crew,@staffing". Empty
    // items are copied too, so "a,,@staff" keeps both commas.
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        if (!item.empty() && item[0] == '@' && KVLIBCUnicodeUTF8StrCaseCmp(item.c_str(), oldItem.c_str()) == 0) {
            out += '@';
            out += szNewGroup;
            bReplaced = true;
        } else {
            out += item;
        }
        if (comma == std::string_view::npos)
            break;
        out += ',';
        rest.remove_prefix(comma + 1);
    }
    // The caller must not free this result, which is why 0 and 1 have to be told apart.
    if (!bReplaced) {
        *ppOut = const_cast<char*>(szList);
        return 0;
    }
    *ppOut = strdup(out.c_str());
    if (!*ppOut) {
        KIVO_LOG(LOG_ERR, "szNewStr=[%s], szOldGrp=[%s]", szList, szOldGroup);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 1;
}
