/*
 * Takes one item out of a list by closing the gap in its array of offsets; the returned pointer is
 * the item's own text, not a copy.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" char *KVLIBCSzListRemove(PKVLIBSZLIST pList, int idx)
{
    if (!pList || idx < 0 || idx >= pList->nItem) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    char *s = kivo::core::szlist::Item(pList, idx);
    // With nItem 5 and idx 1, three offsets move down one slot; for the last item the count is 0.
    memmove(&pList->item[idx], &pList->item[idx + 1], sizeof(uint32_t) * static_cast<size_t>(pList->nItem - idx - 1));
    pList->nItem--;
    // Only the offset slot is counted as free again, not the bytes of the text.
    pList->cbFree += KVLIBSZLIST_SLOT_SIZE;
    return s;
}
