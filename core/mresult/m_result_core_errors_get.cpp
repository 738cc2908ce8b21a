#include "internal.h"

extern "C" int *KVLIBCMResultCoreErrorsGet(PKVLIBMRESULT pMResult)
{
    using kivo::core::mresult::Check;
    if (!Check(pMResult != nullptr, "((void *)0) != pMResult", __FILE_NAME__, __LINE__))
        return nullptr;
    return pMResult->nItems > 0 ? pMResult->coreError : nullptr;
}
