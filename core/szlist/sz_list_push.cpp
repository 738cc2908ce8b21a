/*
 * Appends a string by inserting it at index nItem, one past the last item.
 */
#include "kvlib_error.h"
#include "kvlib_szlist.h"

extern "C" int KVLIBCSzListPush(PKVLIBSZLIST *ppList, const char *sz)
{
    if (!ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return KVLIBCSzListInsert(ppList, (*ppList)->nItem, sz);
}
