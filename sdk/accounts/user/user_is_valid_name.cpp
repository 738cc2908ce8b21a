/*
 * Accepts a non-empty name of at most 64 characters that is neither "." nor ".." and passes
 * NameCharsValid.
 */
#include <cstring>

#include "kivo_cxx/account_cache.h"
#include "kivo_user.h"
#include "kvlib_unicode.h"

extern "C" int KIVOUserIsValidName(const char *szName)
{
    // The limit counts characters, not bytes: 64 three-byte characters, 192 bytes, pass this
    // check.
    if (!szName || !*szName || KVLIBCUnicodeUTF8StrCountChar(szName) > 64)
        return 0;
    // Names become home and preference folder names.
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return 0;
    return kivo::accounts::NameCharsValid(szName) ? 1 : 0;
}
