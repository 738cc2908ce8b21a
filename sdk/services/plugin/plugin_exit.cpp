/*
 * Frees the plug-in list and the arguments, then clears the struct so no freed pointer remains.
 */
#include "internal.h"
#include "kivo_plugin.h"
#include "kvlib_error.h"

extern "C" int KIVOPluginExit(PLUGIN_COMMON_DATA *pData)
{
    if (!pData)
        return -1;
    kivo::plugin::KeepErrState keep;
    KVLIBCSzListFree(pData->pList);
    KVLIBCSzHashFree(pData->pArgs);
    *pData = PLUGIN_COMMON_DATA{};
    return 0;
}
