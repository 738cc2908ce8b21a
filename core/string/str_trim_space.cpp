/*
 * Trims blanks from both ends of a string, then takes off one enclosing pair of double quotes,
 * writing to szOut or in place. Blanks inside the quotes stay.
 */
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}

extern "C" int KVLIBCStrTrimSpace(char *szIn, char *szOut)
{
    if (!szIn) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t len = strlen(szIn);
    if (!szOut)
        szOut = szIn;
    else if (szOut > szIn && szOut <= szIn + len) {
        // The result could run over the text it is still reading.
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *b = szIn;
    const char *e = szIn + len;
    while (b < e && IsBlank(*b))
        ++b;
    while (e > b && IsBlank(e[-1]))
        --e;
    // The length test keeps a lone quote from counting as both ends of a pair.
    if (e - b >= 2 && *b == '"' && e[-1] == '"') {
        ++b;
        --e;
    }
    const size_t n = static_cast<size_t>(e - b);
    // In place, source and target overlap once leading characters are cut, so memcpy would not do.
    memmove(szOut, b, n);
    szOut[n] = '\0';
    return static_cast<int>(n);
}
