#include "internal.h"

extern "C" void KVLIBCryptScramble(const KVLIBSCRAMBLER *pTables, const void *pIn, size_t cb, void *pOut)
{
    const auto *in = static_cast<const unsigned char *>(pIn);
    auto *out = static_cast<unsigned char *>(pOut);
    // s1 counts bytes within a run of 256, s2 the runs (wrapping after 256).
    for (size_t i = 0; i < cb; ++i) {
        const unsigned s1 = i & 0xff, s2 = (i >> 8) & 0xff;
        const unsigned x = pTables->P[(in[i] + s1) & 0xff];
        const unsigned y = pTables->R[(x + s2) & 0xff];
        out[i] = static_cast<unsigned char>(pTables->Q[(y - s2) & 0xff] - s1);
    }
}
