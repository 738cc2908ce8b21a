// A scrambler table set kept for many values: the first run of 256 bytes,
// where the run count is 0, is folded into one table, so that a value of up
// to 256 bytes costs one lookup a byte instead of three. The bytes are those
// of KVLIBCryptScramble. C++ only; not part of the C interface.
#pragma once
#include <cstddef>

#include "kvlib_crypt.h"

namespace kivo {

struct FoldedScrambler {
    KVLIBSCRAMBLER tables;
    unsigned char first[256];
};

// Folds f.tables, which the caller has built, into f.first.
void FoldScrambler(FoldedScrambler& f);

// KVLIBCryptScramble with the folded tables; pIn and pOut as there.
void Scramble(const FoldedScrambler& f, const void* pIn, size_t cb, void* pOut);

}  // namespace kivo
