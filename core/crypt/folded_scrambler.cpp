/*
 * Folds the scrambler's three lookups into one table per run of 256 bytes. FoldScrambler must run
 * after f.tables is filled and before Scramble, which hands bytes beyond kRuns runs to
 * ScrambleRange with the same formula.
 */
#include "internal.h"
#include "kivo_cxx/scrambler.h"

namespace kivo {

void FoldScrambler(FoldedScrambler& f)
{
    const KVLIBSCRAMBLER& t = f.tables;
    for (unsigned run = 0; run < FoldedScrambler::kRuns; ++run)
        for (unsigned v = 0; v < 256; ++v)
            f.folded[run][v] = static_cast<unsigned char>(t.Q[(t.R[(t.P[v] + run) & 0xff] - run) & 0xff]);
}

void Scramble(const FoldedScrambler& f, const void* pIn, size_t cb, void* pOut)
{
    const auto* in = static_cast<const unsigned char*>(pIn);
    auto* out = static_cast<unsigned char*>(pOut);
    size_t i = 0;
    for (size_t run = 0; run < FoldedScrambler::kRuns && i < cb; ++run) {
        const unsigned char* table = f.folded[run];
        // For cb = 300 the runs end at 256 and 300.
        const size_t end = cb - i < 256 ? cb : i + 256;
        for (; i < end; ++i)
            out[i] = static_cast<unsigned char>(table[(in[i] + i) & 0xff] - i);
    }
    core::crypt::ScrambleRange(&f.tables, in, out, i, cb);
}

}  // namespace kivo
