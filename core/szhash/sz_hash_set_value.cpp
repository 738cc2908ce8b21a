/*
 * Stores a key and its value, possibly replacing the block on the way. The C entry checks for null
 * and passes its strings to the string_view version, which first asks StoreSlot for a slot. After
 * MakeRoom it reads *ppHash again and, when the block was rebuilt, searches for the slot again,
 * since neither the old address nor the old slot number can be relied on.
 */
#include <cstring>
#include <new>
#include <string>

#include "internal.h"
#include "kivo_cxx/szhash_set.h"
#include "kvlib_error.h"

namespace kivo {

int SzHashSetValue(PKVLIBSZHASH* ppHash, std::string_view keyText, std::string_view valueText)
{
    using namespace core::szhash;
    // A default-constructed view has null data and is refused, while an empty string is accepted.
    if (!ppHash || !*ppHash || !keyText.data() || !valueText.data())
        return -1;
    const char* key = keyText.data();
    const char* value = valueText.data();
    const size_t klen = keyText.size(), vlen = valueText.size();
    // Strings taken from this very block would be freed by a rebuild: copy
    // them out first (rare: a value copied from another key).
    std::string keepKey, keepValue;
    if (InBlock(*ppHash, key) || InBlock(*ppHash, value)) {
        try {
            keepKey.assign(key, klen);
            keepValue.assign(value, vlen);
        } catch (const std::bad_alloc&) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        key = keepKey.c_str();
        value = keepValue.c_str();
    }
    bool existing = false;
    int slot = StoreSlot(*ppHash, key, klen, &existing);
    if (existing) {
        PKVLIBSZHASH h = *ppHash;
        // Measured against the current value, not the space it once had: after "abcdef" is
        // overwritten by "ab", storing "abcd" places a new string.
        if (vlen <= strlen(Str(h, h->slots[slot].value))) {
            memmove(MutStr(h, h->slots[slot].value), value, vlen);
            MutStr(h, h->slots[slot].value)[vlen] = '\0';
            return slot;
        }
        int r = MakeRoom(ppHash, static_cast<int64_t>(vlen) + 1, false);
        if (r < 0)
            return -1;
        h = *ppHash;
        if (r > 0)
            slot = Lookup(h, key, klen);
        h->slots[slot].value = PlaceString(h, value, vlen);
        return slot;
    }
    // No free slot but a tombstone home: a rebuild clears the tombstones.
    int r = MakeRoom(ppHash, static_cast<int64_t>(klen) + static_cast<int64_t>(vlen) + 2, slot < 0);
    if (r < 0)
        return -1;
    PKVLIBSZHASH h = *ppHash;
    if (r > 0)
        slot = StoreSlot(h, key, klen, &existing);
    // The key goes in before the value because HoldsKey relies on their distance: with the key
    // "ab" at offset 100, the value must start at 103 or later.
    h->slots[slot].key = PlaceString(h, key, klen);
    h->slots[slot].value = PlaceString(h, value, vlen);
    h->nItems++;
    return slot;
}

}  // namespace kivo

extern "C" int KVLIBCSzHashSetValue(PKVLIBSZHASH *ppHash, const char *szKey, const char *szValue)
{
    if (!ppHash || !*ppHash || !szKey || !szValue)
        return -1;
    return kivo::SzHashSetValue(ppHash, szKey, szValue);
}
