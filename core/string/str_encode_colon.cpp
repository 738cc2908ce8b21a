/*
 * Escapes a string so that the result holds no colon: ':' becomes ";," and ';' becomes ";;", which
 * KVLIBCStrDecodeColon reverses.
 */
#include <cstring>

#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KVLIBCStrEncodeColon(const char *szIn, char *szOut, int cbOut)
{
    if (!szIn || !szOut || szOut == szIn) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int n = 0;
    for (const char *p = szIn; *p; ++p) {
        const bool twoBytes = *p == ':' || *p == ';';
        // Counts this character's bytes plus the final zero: "a:" with a cbOut of 3 fails at the
        // colon, as 1 + 2 + 1 is 4.
        if (n + (twoBytes ? 2 : 1) + 1 > cbOut) {
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        if (*p == ':') {
            szOut[n++] = ';';
            szOut[n++] = ',';
        } else if (*p == ';') {
            szOut[n++] = ';';
            szOut[n++] = ';';
        } else {
            szOut[n++] = *p;
        }
    }
    // True here only for an empty szIn, since the loop checks the room for each character.
    if (cbOut < 1) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    szOut[n] = '\0';
    return n;
}
