#include <cstring>

#include "kivo_user.h"
#include "kvlib_unicode.h"

extern "C" int KIVOUserIsValidName(const char *szName)
{
    if (!szName || !*szName || KVLIBCUnicodeUTF8StrCountChar(szName) > 64)
        return 0;
    // Names become home and preference folder names.
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return 0;
    const size_t len = std::strlen(szName);
    if (szName[0] == ' ' || szName[0] == '-' || szName[len - 1] == ' ')
        return 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(szName); *p; ++p) {
        const unsigned char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == ' ' || c >= 0x80;
        if (!ok)
            return 0;
    }
    return 1;
}
