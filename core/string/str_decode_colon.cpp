/*
 * Undoes KVLIBCStrEncodeColon: ";," becomes a colon and ";;" a semicolon, so "a;,b" turns into
 * "a:b". The text cannot grow, so room for szIn and its zero byte is enough.
 */
#include <cstring>

#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KVLIBCStrDecodeColon(const char *szIn, char *szOut, int cbOut)
{
    if (!szIn || !szOut || szOut == szIn) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (cbOut <= 0 || static_cast<size_t>(cbOut) <= strlen(szIn)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    int n = 0;
    for (const char *p = szIn; *p; ++p) {
        if (*p != ';') {
            szOut[n++] = *p;
            continue;
        }
        // A ';' at the very end finds the zero byte here and takes the break.
        if (p[1] == ',')
            szOut[n++] = ':';
        else if (p[1] == ';')
            szOut[n++] = ';';
        else
            break;  // not an escape of ours: the value ends here
        ++p;
    }
    szOut[n] = '\0';
    return n;
}
