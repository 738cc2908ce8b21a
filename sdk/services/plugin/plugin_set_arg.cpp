/*
 * Stores one name and value that KIVOPluginAction later puts into the plug-ins' environment; an
 * empty name is refused.
 */
#include "internal.h"
#include "kivo_plugin.h"
#include "kvlib_error.h"

extern "C" int KIVOPluginSetArg(PLUGIN_COMMON_DATA *pData, const char *szName, const char *szValue)
{
    if (!pData || !pData->pArgs || !szName || !szValue || !*szName)
        return -1;
    kivo::plugin::KeepErrState keep;
    const int ret = KVLIBCSzHashSetValue(&pData->pArgs, szName, szValue) < 0 ? -1 : 0;
    return ret;
}
