/*
 * Runs an open-addressing string table whose slots refer to keys and values by offset into a
 * string area. A key hashes to a home slot and the probe steps on from there, wrapping at the end.
 * A slot with a value but no key is a tombstone; one with neither is empty and ends the probe.
 * MakeRoom may replace the whole block, so slot indexes and pointers taken before it no longer
 * hold.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::szhash {

// Adds the key up as big-endian 32-bit words, wrapping on overflow: "abcde" gives 0x61626364 +
// 0x65000000 = 0xC6626364.
uint32_t Hash(const char* key, size_t len)
{
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4)
        sum += static_cast<uint32_t>(p[i]) << 24 | static_cast<uint32_t>(p[i + 1]) << 16 |
               static_cast<uint32_t>(p[i + 2]) << 8 | p[i + 3];
    uint32_t word = 0;  // a short group is padded with zero bytes on the right
    for (int shift = 24; i < len; ++i, shift -= 8)
        word |= static_cast<uint32_t>(p[i]) << shift;
    return sum + word;
}

uint32_t Hash(const char* key)
{
    return Hash(key, strlen(key));
}

int Lookup(PKVLIBSZHASH h, const char* key, size_t len)
{
    const int n = h->nBuckets;
    const int home = static_cast<int>(Hash(key, len) % static_cast<uint32_t>(n));
    int i = home;
    do {
        const KVLIBSZHASHSLOT& s = h->slots[i];
        // A tombstone does not stop the search, since the key may have been stored beyond it.
        if (!s.key && !s.value)
            return -1;
        if (s.key && HoldsKey(h, s, key, len))
            return i;
        i = i + 1 == n ? 0 : i + 1;
    } while (i != home);
    return -1;
}

// Finds the slot that holds the key, flagged in pExisting, or else an empty home slot or the first
// free one after it; -1 when there is none. The table itself is not changed.
int StoreSlot(PKVLIBSZHASH h, const char* key, size_t len, bool* pExisting)
{
    *pExisting = false;
    const int n = h->nBuckets;
    const int home = static_cast<int>(Hash(key, len) % static_cast<uint32_t>(n));
    const KVLIBSZHASHSLOT& hs = h->slots[home];
    if (!hs.key && !hs.value)
        return home;
    if (hs.key && HoldsKey(h, hs, key, len)) {
        *pExisting = true;
        return home;
    }
    int firstFree = -1;
    for (int i = home + 1 == n ? 0 : home + 1; i != home; i = i + 1 == n ? 0 : i + 1) {
        const KVLIBSZHASHSLOT& s = h->slots[i];
        if (s.key) {
            if (HoldsKey(h, s, key, len)) {
                *pExisting = true;
                return i;
            }
            continue;
        }
        // The first free slot is only remembered: the key may still sit past a tombstone, and must
        // not be stored twice.
        if (firstFree < 0)
            firstFree = i;
        if (!s.value)
            break;  // an empty slot ends the probe
    }
    return firstFree;
}

// Appends a string to the string area and returns its offset. The room must already be there:
// "abc" takes 4 bytes with its zero.
uint32_t PlaceString(PKVLIBSZHASH h, const char* s, size_t len)
{
    uint32_t off = h->pNextStr;
    memmove(MutStr(h, off), s, len);
    MutStr(h, off)[len] = '\0';
    h->pNextStr += static_cast<uint32_t>(len + 1);
    h->cbStrFree -= static_cast<int32_t>(len + 1);
    return off;
}

// Returns 0 when the table can stay, 1 after a rebuild and -1 on failure, with *pp then still the
// old, intact table.
int MakeRoom(PKVLIBSZHASH* pp, int64_t need, bool force)
{
    PKVLIBSZHASH h = *pp;
    int64_t buckets = h->nBuckets;
    int64_t cbStr = h->cbStr;
    bool rebuild = force;
    if (SlotsLow(h->nBuckets, h->nItems)) {
        buckets = 4 * buckets - 5;
        rebuild = true;
    }
    if (need >= h->cbStrFree) {
        // Each unused bucket gets room for an average pair: with cbStr 100, 5 of 10 buckets used
        // and need 20, avg is 20 and the new size 100 + 20 + 5 x 20 = 220.
        int64_t avg = h->nItems ? static_cast<int64_t>(static_cast<float>(h->cbStr) / static_cast<float>(h->nItems)) : need;
        cbStr = h->cbStr + need + static_cast<int64_t>(h->nBuckets - h->nItems) * avg;
        rebuild = true;
    }
    if (!rebuild)
        return 0;
    // Offsets are 32-bit and sizes int32: a block beyond that cannot be made.
    if (buckets > INT32_MAX / KVLIBSZHASH_SLOT_SIZE || cbStr > INT32_MAX ||
        AreaStart(0) + KVLIBSZHASH_SLOT_SIZE * buckets + cbStr > INT32_MAX) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    PKVLIBSZHASH n = KVLIBCSzHashAllocator(static_cast<int>(buckets), static_cast<int>(cbStr));
    if (!n)
        return -1;
    // Live pairs go over in the old slot order; tombstones stay behind. The
    // new block holds neither tombstones nor a key twice: each pair takes the
    // first empty slot from its home, as the store would give it.
    const uint32_t slots = static_cast<uint32_t>(n->nBuckets);
    for (int i = 0; i < h->nBuckets; ++i) {
        const KVLIBSZHASHSLOT& s = h->slots[i];
        if (!s.key)
            continue;
        const char* k = Str(h, s.key);
        const char* v = Str(h, s.value);
        const size_t klen = strlen(k);
        uint32_t slot = Hash(k, klen) % slots;
        while (n->slots[slot].key)
            slot = slot + 1 == slots ? 0 : slot + 1;
        n->slots[slot].key = PlaceString(n, k, klen);
        n->slots[slot].value = PlaceString(n, v, strlen(v));
        n->nItems++;
    }
    // The old block must outlive the loop, as k and v point into it.
    free(h);
    *pp = n;
    return 1;
}

}  // namespace kivo::core::szhash
