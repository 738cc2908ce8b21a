/*
 * Returns a pointer into the block, which growth makes stale; a hole reads as an empty string.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" const char *KVLIBCSzListGet(PKVLIBSZLIST pList, int idx)
{
    if (!pList || idx < 0 || idx >= pList->nItem) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    return kivo::core::szlist::Item(pList, idx);
}
