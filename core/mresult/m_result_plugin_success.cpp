/*
 * Reports success unless pluginError is exactly 1; a null result gives 0.
 */
#include "internal.h"

extern "C" int KVLIBCMResultPluginSuccess(PKVLIBMRESULT pMResult)
{
    if (!KVLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult"))
        return 0;
    return pMResult->pluginError != 1;
}
