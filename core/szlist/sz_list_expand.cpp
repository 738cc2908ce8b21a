#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::core::szlist;

extern "C" PKVLIBSZLIST KVLIBCSzListExpand(PKVLIBSZLIST pList)
{
    if (!pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    // Sizes stay within int32 so that every offset fits its field.
    int64_t size = 2 * static_cast<int64_t>(pList->cbAlloc);
    if (size > INT32_MAX) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    PKVLIBSZLIST n = KVLIBCSzListAlloc(static_cast<int>(size));
    if (!n)
        return nullptr;
    n->nItem = pList->nItem;
    n->sortMode = pList->sortMode;
    // Re-pack in item order, item 0 at the top; stale bytes stay behind.
    for (int i = 0; i < pList->nItem; ++i) {
        if (IsHole(pList, i)) {
            n->item[i] = n->pEmpty;
            continue;
        }
        const char* s = Item(pList, i);
        n->item[i] = PlaceString(n, s, strlen(s));
    }
    n->cbFree = n->cbAlloc - KVLIBSZLIST_HEADER_SIZE - KVLIBSZLIST_SLOT_SIZE * n->nItem -
                (n->cbAlloc - static_cast<int32_t>(n->pStrTop));
    free(pList);
    return n;
}
