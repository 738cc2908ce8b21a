#pragma once
// Shared by the string-hash operations: the fixed hash, the probing rules and
// the growth rule. Slot entries are offsets from the block start, 0 for none.
#include <cstddef>
#include <cstdint>
#include <cstring>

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
// The same of the key's len bytes (none of them NUL).
uint32_t Hash(const char* key, size_t len);

// Whether the live slot s holds the key of len bytes. A live pair's value
// lies after its key: right after the key's NUL, or further on when a longer
// value replaced it. The distance between the two is thus at least the
// stored key's length plus one, which rules out most keys of a probe
// without reading them, and every byte up to the value is the block's own.
inline bool HoldsKey(PKVLIBSZHASH h, const KVLIBSZHASHSLOT& s, const char* key, size_t len)
{
    if (s.value - s.key <= len)
        return false;
    const char* stored = Str(h, s.key);
    if (stored[len] != '\0')
        return false;
    // Keys of one probe run mostly differ in a byte that moves the fixed hash
    // little, anywhere in the key: both ends are compared first, in place.
    if (len >= 8) {
        uint64_t a, b, c, d;
        memcpy(&a, stored, 8);
        memcpy(&b, key, 8);
        memcpy(&c, stored + len - 8, 8);
        memcpy(&d, key + len - 8, 8);
        return a == b && c == d && (len <= 16 || memcmp(stored + 8, key + 8, len - 16) == 0);
    }
    return memcmp(stored, key, len) == 0;
}

// Slot holding the key of len bytes, or -1.
int Lookup(PKVLIBSZHASH h, const char* key, size_t len);
// Slot to store the key of len bytes in; *pExisting tells whether it already
// holds the key. -1 when every slot but a tombstone home is live.
int StoreSlot(PKVLIBSZHASH h, const char* key, size_t len, bool* pExisting);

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

// Copies the len bytes of s and a NUL at pNextStr; the caller has made room.
uint32_t PlaceString(PKVLIBSZHASH h, const char* s, size_t len);

}  // namespace kivo::core::szhash
