/*
 * Converts a password string to Base64 of its scrambled bytes, or back. SzCipher checks the room
 * first and keeps the intermediate bytes in a WipedBuffer, whose destructor clears them on early
 * returns too.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_base64.h"
#include "kvlib_error.h"

namespace kivo::core::crypt {

WipedBuffer::WipedBuffer(size_t cb) : p_(static_cast<char *>(std::malloc(cb))), cb_(cb)
{
    // The code is recorded here, so SzCipher only has to test the buffer and return null.
    if (!p_)
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
}

WipedBuffer::~WipedBuffer()
{
    if (p_)
        explicit_bzero(p_, cb_);
    std::free(p_);
}

char *SzCipher(Way way, const char *szIn, char *szOut, int cbOut)
{
    const bool encrypt = way == Way::Encrypt;
    const size_t n = std::strlen(szIn);
    // Both sizes include the NUL. Encrypting 5 characters needs 4 * (7 / 3) + 1 = 9 bytes;
    // decrypting 8 needs 3 * (11 / 4) + 1 = 7, an upper bound that ignores padding.
    const uint64_t need = encrypt ? 4 * ((static_cast<uint64_t>(n) + 2) / 3) + 1
                                  : 3 * ((static_cast<uint64_t>(n) + 3) / 4) + 1;
    // The limit on n keeps n + 1 within an int for the casts below.
    if (cbOut < 0 || n > INT32_MAX - 1 || static_cast<uint64_t>(cbOut) < need) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    WipedBuffer work(n + 1);
    if (!work)
        return nullptr;
    if (encrypt) {
        int cb = static_cast<int>(n + 1);
        if (KIVOBufEncrypt(szIn, static_cast<int>(n), work.get(), &cb) != 0 ||
            !KIVOEncodingBase64Encode(work.get(), static_cast<unsigned>(n), szOut,
                                      static_cast<uint64_t>(cbOut), 0))
            return nullptr;
        return szOut;
    }
    // Decoded bytes are fewer than the Base64 characters they come from, so n + 1 is room enough.
    int cbDecoded = static_cast<int>(n + 1);
    if (KIVOEncodingBase64Decode(szIn, static_cast<unsigned>(n), work.get(), &cbDecoded) != 1) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return nullptr;
    }
    int cb = cbOut;  // cleared whole, so the plain text stays terminated
    if (KIVOBufDecrypt(work.get(), cbDecoded, szOut, &cb) != 0)
        return nullptr;
    return szOut;
}

}  // namespace kivo::core::crypt
