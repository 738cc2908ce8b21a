#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

extern "C" void *KVLIBCListDBPack(PKVLIBSZLIST pList, int cb)
{
    // The block already keeps offsets, not pointers: the record is its bytes.
    if (!pList || cb <= 0 || cb > pList->cbAlloc) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    void *p = std::malloc(static_cast<size_t>(cb));
    if (!p) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    std::memcpy(p, pList, static_cast<size_t>(cb));
    // The free gap is whatever the heap held there: it must not reach the file.
    const size_t gap = KVLIBSZLIST_HEADER_SIZE + KVLIBSZLIST_SLOT_SIZE * static_cast<size_t>(pList->nItem);
    if (pList->nItem >= 0 && gap < pList->pStrTop && pList->pStrTop <= static_cast<uint32_t>(cb))
        std::memset(static_cast<char *>(p) + gap, 0, pList->pStrTop - gap);
    return p;
}
