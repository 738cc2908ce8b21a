#include <cstring>

#include "internal.h"
#include "kvlib_unicode.h"

extern "C" int BlKVLIBIsGroupName(const char* szName)
{
    if (!szName || !*szName)
        return 0;
    // As user names refuse them: as path parts they name a folder and its parent.
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return 0;
    const int n = KVLIBCUnicodeUTF8StrCountChar(szName);
    if (n < 1 || n > 15)
        return 0;
    return kivo::accounts::NameCharsValid(szName) ? 1 : 0;
}
