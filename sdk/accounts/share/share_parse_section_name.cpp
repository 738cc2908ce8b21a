/*
 * Extracts the name from a "[name]" line; text without brackets is copied as it is.
 */
#include <cstring>
#include <string_view>

#include "internal.h"

extern "C" int KIVOShareParseSectionName(const char *szLine, char *szOut, int cbOut)
{
    if (!szLine || !szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string_view text(szLine);
    if (const size_t open = text.find('['); open != std::string_view::npos)
        text.remove_prefix(open + 1);
    // The cut to the buffer comes before the search for ']': with cbOut 4, "[abcd]" gives "abc".
    // The last ']' counts, so "[a]b]" gives "a]b".
    text = text.substr(0, static_cast<size_t>(cbOut) - 1);
    if (const size_t close = text.rfind(']'); close != std::string_view::npos)
        text = text.substr(0, close);
    std::memcpy(szOut, text.data(), text.size());
    szOut[text.size()] = '\0';
    return 0;
}
