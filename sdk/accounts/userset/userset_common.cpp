/*
 * Name helpers for user changes: a rename test and the upper-cased database key.
 */
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace kivo::userset {

// Case counts here, so bob to Bob is a rename.
bool Renamed(const char* szOldName, const PKIVOUSER pUser)
{
    return szOldName && pUser && pUser->szName && std::strcmp(szOldName, pUser->szName) != 0;
}

std::string UpperName(const char* szName)
{
    char key[KIVO_USER_KEY_MAX];
    const int n = szName ? KVLIBCUnicodeUTF8StrUpper(szName, key, sizeof key) : -1;
    // A length that reaches the buffer size counts as failure too.
    if (n <= 0 || n >= static_cast<int>(sizeof key))
        return "";
    return std::string(key, static_cast<size_t>(n));
}

}  // namespace kivo::userset
