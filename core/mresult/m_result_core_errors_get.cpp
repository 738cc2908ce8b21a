/*
 * Hands out the result's own error array, or null when it has no items.
 */
#include "internal.h"

extern "C" int *KVLIBCMResultCoreErrorsGet(PKVLIBMRESULT pMResult)
{
    if (!KVLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult"))
        return nullptr;
    return pMResult->nItems > 0 ? pMResult->coreError : nullptr;
}
