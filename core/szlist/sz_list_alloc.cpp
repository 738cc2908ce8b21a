/*
 * Creates an empty, unsorted list in one block, with the string top at its end and pEmpty on its
 * last byte.
 */
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" PKVLIBSZLIST KVLIBCSzListAlloc(int cb)
{
    if (cb < KVLIBSZLIST_MIN_SIZE)
        cb = KVLIBSZLIST_MIN_SIZE;
    auto* l = static_cast<PKVLIBSZLIST>(malloc(static_cast<size_t>(cb)));
    if (!l) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    l->cbAlloc = cb;
    l->nItem = 0;
    // The last byte still counts as free, because the first non-empty string puts its own NUL
    // there and shares it with pEmpty.
    l->cbFree = cb - KVLIBSZLIST_HEADER_SIZE;
    l->sortMode = KVLIBSZLIST_UNSORTED;
    l->pStrTop = static_cast<uint32_t>(cb);
    l->pEmpty = static_cast<uint32_t>(cb - 1);
    kivo::core::szlist::Str(l, l->pEmpty)[0] = '\0';
    return l;
}
