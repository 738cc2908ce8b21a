// The slot order of a small string hash without making one: for callers
// that only want the order a fresh hash would enumerate a few keys in.
// C++ only; not part of the C interface.
#pragma once
#include <cstddef>

#include "kvlib_szhash.h"

namespace kivo {

// Where a fresh hash of KVLIBCSzHashAlloc(cbStr) would put the keys when
// each is set in turn with a value of cbValue bytes, as long as no set
// rebuilds its first block: slots[i] is the index of the key held in slot
// i, or -1. Answers the number of distinct keys, or -1 when a set would
// rebuild the block (only the hash itself then gives the order).
int SzHashFirstSlots(const char* const* keys, size_t nKeys, size_t cbValue, int cbStr,
                     int (&slots)[KVLIBSZHASH_FIRST_BUCKETS]);

}  // namespace kivo
