/*
 * Inserts a string at idx or, in a sorted list, at the position found by binary search, whatever
 * idx was given. StoreString has to run before any slot is touched, since it may replace the block
 * and also reserves the new slots.
 */
#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::core::szlist;

extern "C" int KVLIBCSzListInsert(PKVLIBSZLIST *ppList, int idx, const char *sz)
{
    if (!ppList || !*ppList || !sz || idx < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (IsSortMode((*ppList)->sortMode)) {
        bool failed = false;
        int pos = KVLIBISzListBinarySearch(*ppList, sz, &failed);
        if (failed) {
            // An item placed without its true order would leave the list unsorted.
            KVLIBC_ERR_SET(ERR_CONVERSION);
            return -1;
        }
        // On a match the new item goes in before the equal one, so duplicates are kept.
        idx = pos >= 0 ? pos : ~pos;
    }
    // With 3 items and idx 5, slots 3 and 4 become holes, so room for 3 slots is requested.
    const int64_t holes = idx > (*ppList)->nItem ? idx - (*ppList)->nItem : 0;
    const uint32_t off = StoreString(ppList, sz, strlen(sz), 1 + holes);
    if (!off)
        return -1;
    PKVLIBSZLIST l = *ppList;
    if (idx < l->nItem) {
        memmove(&l->item[idx + 1], &l->item[idx], sizeof(uint32_t) * static_cast<size_t>(l->nItem - idx));
        l->nItem++;
    } else {
        for (int i = l->nItem; i < idx; ++i)
            l->item[i] = l->pEmpty;
        l->nItem = idx + 1;
    }
    l->item[idx] = off;
    return idx;
}
