#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

using kivo::core::base64::kDecode;
using kivo::core::base64::kInvalid;

extern "C" int KIVOEncodingBase64Decode(const char *szIn, unsigned int cbIn, void *pOut, int *pcbOut)
{
    if (!szIn || !pOut || !pcbOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(szIn);
    auto *out = static_cast<unsigned char *>(pOut);
    const size_t cap = *pcbOut > 0 ? static_cast<size_t>(*pcbOut) : 0;
    size_t pos = 0, o = 0;
    bool full = false;  // why decoding stopped: no room, or a bad character

    // Inner groups (more input follows and three bytes fit): no padding is
    // allowed, so a clean group is four lookups and three stores.
    while (cbIn - pos > 4 && cap - o >= 3) {
        const uint8_t a = kDecode[in[pos]], b = kDecode[in[pos + 1]];
        const uint8_t c = kDecode[in[pos + 2]], d = kDecode[in[pos + 3]];
        if ((a | b | c | d) & kInvalid)
            break;
        out[o] = static_cast<unsigned char>(a << 2 | b >> 4);
        out[o + 1] = static_cast<unsigned char>(b << 4 | c >> 2);
        out[o + 2] = static_cast<unsigned char>(c << 6 | d);
        o += 3;
        pos += 4;
    }

    // The remaining groups one character at a time, with the stop rules.
    auto put = [&](unsigned v) {
        if (o >= cap) {
            full = true;
            return false;
        }
        out[o++] = static_cast<unsigned char>(v);
        return true;
    };
    while (cbIn - pos >= 2) {
        const size_t left = cbIn - pos;
        const uint8_t a = kDecode[in[pos]], b = kDecode[in[pos + 1]];
        if ((a | b) & kInvalid || !put(a << 2 | b >> 4) || left == 2)
            goto stop;
        if (in[pos + 2] == '=') {  // "==" may only end the last group
            if (left == 4 && in[pos + 3] == '=') {
                pos += 4;
                break;
            }
            goto stop;
        }
        const uint8_t c = kDecode[in[pos + 2]];
        if (c & kInvalid || !put((b & 15) << 4 | c >> 2) || left == 3)
            goto stop;
        if (in[pos + 3] == '=') {
            if (left == 4) {
                pos += 4;
                break;
            }
            goto stop;
        }
        const uint8_t d = kDecode[in[pos + 3]];
        if (d & kInvalid || !put((c & 3) << 6 | d))
            goto stop;
        pos += 4;
    }
    *pcbOut = static_cast<int>(o);
    if (pos == cbIn)
        return 1;
    KVLIBC_ERR_SET(ERR_BAD_FORMAT);  // a single character left over
    return 0;

stop:
    *pcbOut = static_cast<int>(o);
    KVLIBC_ERR_SET(full ? ERR_BUFFER_TOO_SMALL : ERR_BAD_FORMAT);
    return 0;
}
