/*
 * Lowercases a string byte by byte, into szOut or, when that is null, over szIn itself despite its
 * const type, so szIn must then be writable.
 */
#include <cctype>
#include <cstring>

#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" char *KVLIBCStrCaseLower(const char *szIn, int iReserved, char *szOut, size_t cbOut)
{
    if (!szIn) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    const size_t len = strlen(szIn);
    char *out = szOut ? szOut : const_cast<char *>(szIn);
    if (szOut && cbOut < len + 1) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    // Running up to i == len copies the terminating zero too.
    for (size_t i = 0; i <= len; ++i)
        out[i] = static_cast<char>(tolower(static_cast<unsigned char>(szIn[i])));
    return out;
}
