/*
 * Manages the space of a list's block, where item slots grow upward and strings grow downward from
 * the end, both paid for out of cbFree. StoreString grows the block until the string and its slots
 * fit, then has PlaceString copy the text.
 */
#include <new>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::core::szlist {

// Moves pStrTop but leaves cbFree to the caller.
uint32_t PlaceString(PKVLIBSZLIST l, const char* s, size_t len)
{
    // With cbAlloc at 1000 and no strings yet, an empty string costs 2 and lands at 998, clear of
    // pEmpty at 999.
    uint32_t cost = static_cast<uint32_t>(StrCost(l, len));
    l->pStrTop -= cost;
    char* dst = Str(l, l->pStrTop);
    memmove(dst, s, len);
    dst[len] = '\0';
    return l->pStrTop;
}

uint32_t StoreString(PKVLIBSZLIST* pp, const char* s, size_t len, int64_t slots)
{
    auto need = [len, slots](PKVLIBSZLIST l) { return StrCost(l, len) + KVLIBSZLIST_SLOT_SIZE * slots; };
    if (need(*pp) > INT32_MAX) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return 0;
    }
    // A string taken from this very block (an item copied within the list)
    // would be freed with the old block: keep a copy while growing.
    std::string keep;
    const auto at = reinterpret_cast<uintptr_t>(s), base = reinterpret_cast<uintptr_t>(*pp);
    if ((*pp)->cbFree < need(*pp) && at >= base && at < base + static_cast<uint32_t>((*pp)->cbAlloc)) {
        try {
            keep.assign(s, len);
        } catch (const std::bad_alloc&) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return 0;
        }
        s = keep.c_str();
    }
    // A successful expand frees the old block, so *pp must take the new one at once; a failed one
    // leaves the old block in place. The need is worked out afresh for each block, as it depends
    // on the string top.
    while ((*pp)->cbFree < need(*pp)) {
        PKVLIBSZLIST n = KVLIBCSzListExpand(*pp);
        if (!n)
            return 0;
        *pp = n;
    }
    // Must come before PlaceString, which moves the string top: the empty string that costs 2 now
    // would seem to cost 1 afterwards.
    const int32_t cost = static_cast<int32_t>(need(*pp));
    const uint32_t off = PlaceString(*pp, s, len);
    (*pp)->cbFree -= cost;
    return off;
}

}  // namespace kivo::core::szlist

using namespace kivo::core::szlist;

void KVLIBISzListCompact(PKVLIBSZLIST pList)
{
    int out = 0;
    for (int i = 0; i < pList->nItem; ++i)
        if (!IsHole(pList, i))
            pList->item[out++] = pList->item[i];
    // A hole owns no string bytes, so only its slot is given back.
    pList->cbFree += KVLIBSZLIST_SLOT_SIZE * (pList->nItem - out);
    pList->nItem = out;
}
