/*
 * Feeds a share change to the "share_set" plugins. The caller runs init, then one run per phase,
 * then exit, all on one SHARE_SET_PLUGIN_DATA that carries the old record, the new record and the
 * result. Each run sets the arguments anew before it starts the action, so a later phase sees the
 * result stored in between.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"

namespace kivo::shareset {
namespace {

bool SetShareArgs(PLUGIN_COMMON_DATA *pCommon, const char *szStatus, const char *szName, const char *szPath,
                  const KIVOSHARE *p)
{
    char status[16];
    ShareStatusTextGet(p->statusFlags, status, sizeof status);
    return KIVOPluginSetArg(pCommon, szStatus, status) == 0 && KIVOPluginSetArg(pCommon, szName, p->szName) == 0 &&
           KIVOPluginSetArg(pCommon, szPath, p->szPath ? p->szPath : "") == 0;
}

}  // namespace

int SharePluginInit(SHARE_SET_PLUGIN_DATA *pData)
{
    if (KIVOPluginInit("share", "share_set", &pData->common) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to do plugin init" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

int SharePluginArgsSet(SHARE_SET_PLUGIN_DATA *pData)
{
    const KIVOSHARE *pNew = pData->pNew;
    if (!pNew || !pNew->szName || !*pNew->szName || !pNew->szPath || !*pNew->szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Without an old record, as when a share is created, the ORIGIN_ arguments are not set at all.
    if (pData->pOld &&
        !SetShareArgs(&pData->common, "ORIGIN_SHARE_STATUS", "ORIGIN_SHARE_NAME", "ORIGIN_SHARE_PATH", pData->pOld))
        return -1;
    if (!SetShareArgs(&pData->common, "SHARE_STATUS", "SHARE_NAME", "SHARE_PATH", pNew))
        return -1;
    return KIVOPluginSetArgInt(&pData->common, "RESULT", pData->result);
}

int SharePluginRun(SHARE_SET_PLUGIN_DATA *pData, int phase)
{
    if (SharePluginArgsSet(pData) != 0)
        return -1;
    return KIVOPluginAction(phase, &pData->common);
}

// The data owns the old record, so it is freed here whatever the plugin exit returns, and pointers
// to it are dead afterwards. The new record stays with the caller.
int SharePluginExit(SHARE_SET_PLUGIN_DATA *pData)
{
    KIVOShareFree(pData->pOld);
    pData->pOld = nullptr;
    if (KIVOPluginExit(&pData->common) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to do plugin exit" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace kivo::shareset
