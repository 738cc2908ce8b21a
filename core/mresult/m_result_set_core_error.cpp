#include "internal.h"

extern "C" int KVLIBCMResultSetCoreError(PKVLIBMRESULT pMResult, unsigned int idx, int err)
{
    using kivo::core::mresult::Check;
    if (!Check(pMResult != nullptr, "((void *)0) != pMResult", __FILE_NAME__, __LINE__) ||
        !Check(pMResult->nItems > 0 && idx < static_cast<unsigned>(pMResult->nItems), "idx < pMResult->nItems",
               __FILE_NAME__, __LINE__))
        return -1;
    pMResult->coreError[idx] = err;
    return 0;
}
