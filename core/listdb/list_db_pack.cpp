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
    return p;
}
