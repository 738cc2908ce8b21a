#include <cstring>
#include <new>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::core::szhash;

extern "C" int KVLIBCSzHashSetValue(PKVLIBSZHASH *ppHash, const char *szKey, const char *szValue)
{
    if (!ppHash || !*ppHash || !szKey || !szValue)
        return -1;
    // Strings taken from this very block would be freed by a rebuild: copy
    // them out first (rare: a value copied from another key).
    std::string keepKey, keepValue;
    if (InBlock(*ppHash, szKey) || InBlock(*ppHash, szValue)) {
        try {
            keepKey = szKey;
            keepValue = szValue;
        } catch (const std::bad_alloc &) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        szKey = keepKey.c_str();
        szValue = keepValue.c_str();
    }
    bool existing = false;
    int slot = StoreSlot(*ppHash, szKey, &existing);
    const size_t vlen = strlen(szValue);
    if (existing) {
        PKVLIBSZHASH h = *ppHash;
        if (vlen <= strlen(Str(h, h->slots[slot].value))) {
            memmove(MutStr(h, h->slots[slot].value), szValue, vlen + 1);
            return slot;
        }
        int r = MakeRoom(ppHash, static_cast<int64_t>(vlen) + 1, false);
        if (r < 0)
            return -1;
        h = *ppHash;
        if (r > 0)
            slot = Lookup(h, szKey);
        h->slots[slot].value = PlaceString(h, szValue, vlen);
        return slot;
    }
    const size_t klen = strlen(szKey);
    // No free slot but a tombstone home: a rebuild clears the tombstones.
    int r = MakeRoom(ppHash, static_cast<int64_t>(klen) + static_cast<int64_t>(vlen) + 2, slot < 0);
    if (r < 0)
        return -1;
    PKVLIBSZHASH h = *ppHash;
    if (r > 0)
        slot = StoreSlot(h, szKey, &existing);
    h->slots[slot].key = PlaceString(h, szKey, klen);
    h->slots[slot].value = PlaceString(h, szValue, vlen);
    h->nItems++;
    return slot;
}
