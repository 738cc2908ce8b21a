/*
 * Splits a colon-separated record and hands the list to fill only when it has exactly nFields
 * fields and a non-empty first one. The list is freed here, so fill must not keep pointers into
 * it.
 */
#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace kivo::user {

int UnpackFields(const char* szValue, int nFields, int (*fill)(void* ctx, PKVLIBSZLIST pFields), void* ctx)
{
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    if (!pList)
        return -1;
    int ret = -1;
    if (KVLIBCStrSep(szValue, ":", &pList) != nFields || pList->nItem != nFields)
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
    else if (!*KVLIBCSzListGet(pList, 0))
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
    else
        ret = fill(ctx, pList);
    KVLIBCSzListFree(pList);
    return ret;
}

}  // namespace kivo::user
