#include "kivo_user_set.h"

extern "C" int USERIPluginAction(int phase, PUSERPLUGINDATA pData)
{
    // Each phase sees the codes and the result as they stand.
    if (!pData || !pData->common.blInit || USERIPluginArgsSet(pData) != 0)
        return -1;
    return KIVOPluginAction(phase, &pData->common);
}
