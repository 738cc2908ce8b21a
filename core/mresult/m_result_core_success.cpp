/*
 * Returns 1 when there is at least one item and every core error is 0, so an empty result does not
 * count as success.
 */
#include "internal.h"

extern "C" int KVLIBCMResultCoreSuccess(PKVLIBMRESULT pMResult)
{
    if (!KVLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult") || pMResult->nItems <= 0)
        return 0;
    for (int i = 0; i < pMResult->nItems; ++i)
        if (pMResult->coreError[i] != 0)
            return 0;
    return 1;
}
