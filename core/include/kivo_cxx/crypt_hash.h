// crypt(3) and crypt_r(3), from the password-hash library loaded when the
// first hash is made: the start-up roads make none. NULL where the library
// cannot be loaded, as for a setting it refuses. C++ only.
#pragma once

#include <crypt.h>

#include "kivo_cxx/lazy_lib.h"

namespace kivo {

inline const char* CryptR(const char* key, const char* setting, crypt_data* data)
{
    static const auto fn = KIVO_LAZY("libcrypt.so.1", crypt_r);
    return fn ? fn(key, setting, data) : nullptr;
}

inline char* Crypt(const char* key, const char* setting)
{
    static const auto fn = KIVO_LAZY("libcrypt.so.1", crypt);
    return fn ? fn(key, setting) : nullptr;
}

}  // namespace kivo
