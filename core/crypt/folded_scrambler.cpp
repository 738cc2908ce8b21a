#include "internal.h"
#include "kivo_cxx/scrambler.h"

namespace kivo {

void FoldScrambler(FoldedScrambler& f)
{
    for (unsigned v = 0; v < 256; ++v)
        f.first[v] = f.tables.Q[f.tables.R[f.tables.P[v]]];
}

void Scramble(const FoldedScrambler& f, const void* pIn, size_t cb, void* pOut)
{
    const auto* in = static_cast<const unsigned char*>(pIn);
    auto* out = static_cast<unsigned char*>(pOut);
    const size_t head = cb < 256 ? cb : 256;
    for (size_t i = 0; i < head; ++i)
        out[i] = static_cast<unsigned char>(f.first[(in[i] + i) & 0xff] - i);
    core::crypt::ScrambleRange(&f.tables, in, out, head, cb);
}

}  // namespace kivo
