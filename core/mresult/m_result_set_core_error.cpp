/*
 * Stores err for one item; an index at or past nItems, or a result without items, gives -1 and
 * changes nothing.
 */
#include "internal.h"

extern "C" int KVLIBCMResultSetCoreError(PKVLIBMRESULT pMResult, unsigned int idx, int err)
{
    if (!KVLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult") ||
        !KVLIBC_CHECK_ARG(pMResult->nItems > 0 && idx < static_cast<unsigned>(pMResult->nItems),
                          "idx < pMResult->nItems"))
        return -1;
    pMResult->coreError[idx] = err;
    return 0;
}
