#include "internal.h"

extern "C" int KVLIBCMResultCoreSuccess(PKVLIBMRESULT pMResult)
{
    using kivo::core::mresult::Check;
    if (!Check(pMResult != nullptr, "((void *)0) != pMResult", __FILE_NAME__, __LINE__) || pMResult->nItems <= 0)
        return 0;
    for (int i = 0; i < pMResult->nItems; ++i)
        if (pMResult->coreError[i] != 0)
            return 0;
    return 1;
}
