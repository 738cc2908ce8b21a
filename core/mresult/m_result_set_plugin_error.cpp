#include "internal.h"

extern "C" int KVLIBCMResultSetPluginError(PKVLIBMRESULT pMResult)
{
    using kivo::core::mresult::Check;
    if (!Check(pMResult != nullptr, "((void *)0) != pMResult", __FILE_NAME__, __LINE__))
        return -1;
    pMResult->pluginError = 1;
    return 0;
}
