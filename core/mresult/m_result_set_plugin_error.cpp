/*
 * Sets pluginError to 1, the value KVLIBCMResultPluginSuccess tests for; KVLIBCMResultInit puts it
 * back to 0.
 */
#include "internal.h"

extern "C" int KVLIBCMResultSetPluginError(PKVLIBMRESULT pMResult)
{
    if (!KVLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult"))
        return -1;
    pMResult->pluginError = 1;
    return 0;
}
