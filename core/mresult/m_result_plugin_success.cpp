#include "internal.h"

extern "C" int KVLIBCMResultPluginSuccess(PKVLIBMRESULT pMResult)
{
    using kivo::core::mresult::Check;
    if (!Check(pMResult != nullptr, "((void *)0) != pMResult", __FILE_NAME__, __LINE__))
        return 0;
    return pMResult->pluginError != 1;
}
