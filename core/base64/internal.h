#pragma once
#include <array>
#include <cstdint>

#include "kvlib_base64.h"

namespace kivo::core::base64 {

inline constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character to its 6-bit value; kInvalid for everything outside the alphabet
// ("=" and NUL included), so one test of the high bit refuses a whole group.
inline constexpr uint8_t kInvalid = 0x80;
inline constexpr std::array<uint8_t, 256> kDecode = [] {
    std::array<uint8_t, 256> t{};
    t.fill(kInvalid);
    for (int i = 0; i < 64; ++i)
        t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return t;
}();

// Shared by the one-line encoders: encodes into the process-wide buffer and
// hands it out only when nothing was cut.
char *EncodeOneLine(const void *pData, int cb, bool bStopAtNul);

}  // namespace kivo::core::base64
