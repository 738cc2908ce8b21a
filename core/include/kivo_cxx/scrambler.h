// A scrambler table set kept for many values: each of the first runs of 256
// bytes, whose run count is fixed, is folded into one table, so that a value
// of up to kRuns * 256 bytes costs one lookup a byte instead of three. The
// bytes are those of KVLIBCryptScramble. C++ only; not part of the C
// interface.
#pragma once
#include <cstddef>

#include "kvlib_crypt.h"

namespace kivo {

struct FoldedScrambler {
    static constexpr size_t kRuns = 16;  // the privilege lists run to a few KiB
    KVLIBSCRAMBLER tables;
    unsigned char folded[kRuns][256];
};

// Folds f.tables, which the caller has built, into f.folded.
void FoldScrambler(FoldedScrambler& f);

// KVLIBCryptScramble with the folded tables; pIn and pOut as there.
void Scramble(const FoldedScrambler& f, const void* pIn, size_t cb, void* pOut);

}  // namespace kivo
