/*
 * Scrambles a buffer with the password table set, which is built for each call and wiped
 * afterwards. Applying it twice restores the input, so one body serves both directions. *pcbOut is
 * the room on entry and the byte count on success.
 */
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace kivo::core::crypt {

int BufCrypt(const void *pIn, int cbIn, void *pOut, int *pcbOut, const char *szFunc)
{
    if (!pIn || !pOut || !pcbOut || cbIn < 0) {
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, __FILE_NAME__, szFunc, __LINE__, "wrong parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (*pcbOut < cbIn) {
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, __FILE_NAME__, szFunc, __LINE__, "iLen is not enough!!");
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // Touching ranges pass: with 16 input bytes at 100, an output at 116 is accepted and one at
    // 115 is refused.
    const auto in = reinterpret_cast<uintptr_t>(pIn), out = reinterpret_cast<uintptr_t>(pOut);
    if (in < out + static_cast<uintptr_t>(*pcbOut) && out < in + static_cast<uintptr_t>(cbIn)) {  // output is cleared first
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, __FILE_NAME__, szFunc, __LINE__, "wrong parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    KVLIBSCRAMBLER tables;
    if (KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_PASSWORD, &tables) != 0)
        return -1;
    // The whole room is cleared, not just cbIn bytes; SzCipher and KIVOStrCrypt rely on this for
    // their terminator.
    std::memset(pOut, 0, static_cast<size_t>(*pcbOut));
    KVLIBCryptScramble(&tables, pIn, static_cast<size_t>(cbIn), pOut);
    explicit_bzero(&tables, sizeof tables);
    *pcbOut = cbIn;
    return 0;
}

}  // namespace kivo::core::crypt
