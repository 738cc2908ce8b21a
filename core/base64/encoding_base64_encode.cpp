#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

using kivo::core::base64::kAlphabet;

extern "C" int KIVOEncodingBase64Encode(const void *pSrc, unsigned int cbSrc, char *szOut, uint64_t cbOut,
                                        int bStopAtNul)
{
    if (!pSrc || !szOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    if (cbOut == 0) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);  // not even room for the terminator
        return 0;
    }
    const auto *in = static_cast<const unsigned char *>(pSrc);
    // A group is written only when its four characters and the terminator fit.
    const uint64_t groupsFit = (cbOut - 1) / 4;
    uint64_t groupsAll = (static_cast<uint64_t>(cbSrc) + 2) / 3;
    if (bStopAtNul) {
        for (uint64_t g = 0; g < groupsAll; ++g) {
            if (in[g * 3] == 0) {
                groupsAll = g;
                break;
            }
        }
    }
    const bool cut = groupsAll > groupsFit;
    const uint64_t groups = cut ? groupsFit : groupsAll;
    // Only the input's own last group can be short; a cut or a NUL stop ends on a whole one.
    const uint64_t whole = groups < cbSrc / 3 ? groups : cbSrc / 3;

    char *o = szOut;
    size_t i = 0;
    for (uint64_t g = 0; g < whole; ++g, i += 3, o += 4) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    if (whole < groups) {  // the last, short group
        const size_t rest = cbSrc - i;
        const unsigned v = unsigned(in[i]) << 16 | (rest > 1 ? unsigned(in[i + 1]) << 8 : 0u);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    // Everything after the text is zero, as if the buffer had been cleared first.
    std::memset(o, 0, static_cast<size_t>(cbOut - static_cast<uint64_t>(o - szOut)));
    if (cut) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return 0;
    }
    return 1;
}
