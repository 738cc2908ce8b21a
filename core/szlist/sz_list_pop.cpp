/*
 * Takes the last item off a list by removing index nItem - 1; an empty list gives -1, which
 * KVLIBCSzListRemove refuses.
 */
#include "kvlib_error.h"
#include "kvlib_szlist.h"

extern "C" char *KVLIBCSzListPop(PKVLIBSZLIST pList)
{
    if (!pList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    return KVLIBCSzListRemove(pList, pList->nItem - 1);
}
