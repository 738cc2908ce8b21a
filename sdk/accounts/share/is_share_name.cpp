/*
 * Accepts or rejects a text as a share name, with 1 or 0, first by its bytes and then by its
 * length in characters.
 */
#include <string_view>

#include "kivo_share.h"
#include "kvlib_unicode.h"

extern "C" int BlKVLIBIsShareName(const char *szName)
{
    if (!szName || !*szName)
        return 0;
    const std::string_view name(szName);
    // As folder names they are the folder itself and its parent.
    if (name == "." || name == "..")
        return 0;
    if (name.front() == ' ' || name.front() == '-' || name.back() == ' ')
        return 0;
    for (unsigned char c : name) {
        // Brackets, slashes and control characters are left out, so a name stays within its
        // "[name]" line. Bytes from 0x80 up are parts of UTF-8 characters.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '-' || c == '.' || c == '_' || c >= 0x80;
        if (!ok)
            return 0;
    }
    const int chars = KVLIBCUnicodeUTF8StrCountChar(szName);
    return chars > 0 && chars <= KIVO_SHARE_NAME_MAX_CHARS ? 1 : 0;
}
