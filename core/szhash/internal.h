#pragma once
// Shared by the string-hash operations: the fixed hash, the probing rules and
// the growth rule. Slot entries are offsets from the block start, 0 for none.
#include <cstddef>
#include <cstdint>

#include "kvlib_szhash.h"

namespace kivo::core::szhash {

inline const char* Str(PKVLIBSZHASH h, uint32_t off) { return reinterpret_cast<const char*>(h) + off; }
inline char* MutStr(PKVLIBSZHASH h, uint32_t off) { return reinterpret_cast<char*>(h) + off; }
inline uint32_t AreaStart(int32_t nBuckets)
{
    return KVLIBSZHASH_HEADER_SIZE + KVLIBSZHASH_SLOT_SIZE * static_cast<uint32_t>(nBuckets);
}

inline bool InBlock(PKVLIBSZHASH h, const char* p)
{
    const auto at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(h);
    return at >= base && at < base + AreaStart(h->nBuckets) + static_cast<uint32_t>(h->cbStr);
}

// Sum of the key's bytes as big-endian 32-bit words, the last group padded
// with zero bytes on the right; the same on every host.
uint32_t Hash(const char* key);

// Slot holding key, or -1.
int Lookup(PKVLIBSZHASH h, const char* key);
// Slot to store key in; *pExisting tells whether it already holds the key.
// -1 when every slot but a tombstone home is live.
int StoreSlot(PKVLIBSZHASH h, const char* key, bool* pExisting);

// The growth rule's two tests: fewer than a quarter of the slots free, or
// a string area without room for need more bytes.
inline bool SlotsLow(int32_t nBuckets, int32_t nItems)
{
    return static_cast<float>(nBuckets - nItems) / static_cast<float>(nBuckets) < 0.25f;
}
inline bool MustRebuild(int32_t nBuckets, int32_t nItems, int64_t need, int64_t cbStrFree)
{
    return SlotsLow(nBuckets, nItems) || need >= cbStrFree;
}

// Makes room for need more string bytes (the growth rule), rebuilding *pp
// when the slot or string test asks for it, or always when force is set.
// 1 rebuilt, 0 unchanged, -1 allocation failed (0x0200, *pp unchanged).
int MakeRoom(PKVLIBSZHASH* pp, int64_t need, bool force);

// Copies s with its NUL at pNextStr; the caller has made room.
uint32_t PlaceString(PKVLIBSZHASH h, const char* s, size_t len);

}  // namespace kivo::core::szhash
