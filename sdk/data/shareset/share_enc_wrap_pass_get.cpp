/*
 * Hashes a text with crypt_r under a salt from SaltString and hands the hash string to the
 * caller's buffer, which stays an empty string when hashing fails.
 */
#include <crypt.h>
#include <cstring>
#include <memory>

#include "kivo_cxx/crypt_hash.h"
#include "kvlib_error.h"
#include "share_enc_internal.h"

extern "C" int ShareEncWrapPassGet(const char *szText, char *szOut, int cbOut)
{
    if (!szText || !szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    szOut[0] = '\0';
    auto data = std::make_unique<crypt_data>();
    kivo::shareenc::Wipe wipe(data.get(), sizeof *data);
    const std::string salt = kivo::shareenc::SaltString();
    const char *hash = kivo::CryptR(szText, salt.c_str(), data.get());
    // crypt_r may report failure by a string starting with '*' instead of null, which must not
    // pass for a hash.
    if (!hash || hash[0] == '*') {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    const size_t n = std::strlen(hash);
    // The terminator needs room too: a hash of 106 characters takes a cbOut of at least 107.
    if (n >= static_cast<size_t>(cbOut)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(szOut, hash, n + 1);
    return 0;
}
