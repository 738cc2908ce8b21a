/*
 * Ends the plugin run and frees the expire state array even if that fails; the strings it points
 * to are left alone.
 */
#include <cstdlib>

#include "kivo_cxx/log.h"
#include "kivo_user_set.h"

extern "C" int USERIPluginExit(PUSERPLUGINDATA pData)
{
    if (!pData)
        return -1;
    int ret = 0;
    if (KIVOPluginExit(&pData->common) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to do plugin exit" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        ret = -1;
    }
    std::free(pData->ppszExpireState);
    pData->ppszExpireState = nullptr;
    return ret;
}
