/*
 * Scrambles a string without its terminator through BufCrypt. Scrambled bytes may themselves be 0,
 * so the output's length is that of the input, not what strlen finds.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOStrCrypt(const char *sz, void *pOut, int cbOut)
{
    if (!sz || !pOut) {
        KIVO_LOG_FILE_AND_FN(LOG_ERR, "wrong parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The zero-filled output must keep room for a terminator after the bytes.
    const size_t n = std::strlen(sz);
    if (cbOut < 0 || n >= static_cast<size_t>(cbOut)) {
        KIVO_LOG_FILE_AND_FN(LOG_ERR, "iLen is not enough!!");
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // BufCrypt overwrites this copy with the length, which the caller is not given.
    int cb = cbOut;
    return kivo::core::crypt::BufCrypt(sz, static_cast<int>(n), pOut, &cb, __func__);
}
