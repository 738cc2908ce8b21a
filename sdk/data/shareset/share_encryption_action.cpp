/*
 * Carries out one encryption action on a share, chosen by number, and lets plugins take part when
 * the share is locked or unlocked. Such a call collects the share's name and path, runs the PRE
 * plugins, the action and the POST plugins in that order, then closes the plugin session. The
 * other actions go straight to their handler. The caller gets the action's own result and error
 * state, whatever the POST plugins do.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kivo_cxx/log.h"
#include "kivo_plugin.h"
#include "kvlib_error.h"
#include "share_enc_internal.h"

// The request record is shared with callers built apart (backup, services):
// its layout is fixed, 8756 bytes where pointers have 4.
static_assert(offsetof(KIVOSHAREENCINFO, szKeyFile) == 492);
static_assert(offsetof(KIVOSHAREENCINFO, keyBytes) == 8746);
static_assert(offsetof(KIVOSHAREENCINFO, keyMode) == 8748);
static_assert(offsetof(KIVOSHAREENCINFO, pShare) == 8752);
// With 4-byte pointers pShare closes the record: 8752 + 4 = 8756. Wider pointers change the total,
// so only the offsets are checked there.
static_assert(sizeof(void *) != 4 || sizeof(KIVOSHAREENCINFO) == 8756);

namespace {

struct ShareEncPluginData {
    PLUGIN_COMMON_DATA common;
    int action;
    char szShareName[492];
    char szSharePath[4095];
};

// Copies name and path into pData, so that both plugin phases work from the same values whatever
// the action does to pInfo in between. On failure no plugin session is open and ShareEncPluginExit
// must not be called.
int ShareEncPluginInit(PKIVOSHAREENCINFO pInfo, int action, ShareEncPluginData *pData)
{
    pData->action = action;
    std::snprintf(pData->szShareName, sizeof pData->szShareName, "%s", pInfo->szShareName);
    kivo::shareenc::ShareRecord owned;
    const PKIVOSHARE pShare = kivo::shareenc::RecordOf(pInfo, &owned);
    if (!pShare)
        return -1;
    std::snprintf(pData->szSharePath, sizeof pData->szSharePath, "%s", pShare->szPath);
    if (KIVOPluginInit("share", "share_encryption_action", &pData->common) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to do plugin init" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

// Runs again before each phase because RESULT changes: PRE gets 0, POST the action's return value.
// ENC_ACTION has just two values, which suffices as only lock and unlock come this way.
int ShareEncPluginArgsSet(ShareEncPluginData *pData, int result)
{
    PLUGIN_COMMON_DATA *c = &pData->common;
    if (KIVOPluginSetArg(c, "SHARE_NAME", pData->szShareName) != 0 ||
        KIVOPluginSetArg(c, "SHARE_PATH", pData->szSharePath) != 0 ||
        KIVOPluginSetArg(c, "ENC_ACTION", pData->action == SHARE_ENC_LOCK ? "encrypt" : "decrypt") != 0 ||
        KIVOPluginSetArgInt(c, "RESULT", result) != 0)
        return -1;
    return 0;
}

int ShareEncPluginRun(ShareEncPluginData *pData, int phase, int result)
{
    if (ShareEncPluginArgsSet(pData, result) != 0)
        return -1;
    return KIVOPluginAction(phase, &pData->common);
}

void ShareEncPluginExit(ShareEncPluginData *pData)
{
    if (KIVOPluginExit(&pData->common) != 0)
        KIVO_LOG(LOG_ERR, "Fail to do plugin exit" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
}

int RunAction(int action, PKIVOSHAREENCINFO pInfo)
{
    using namespace kivo::shareenc;
    switch (action) {
    case SHARE_ENC_LOCK: return ShareEncLock(pInfo);
    case SHARE_ENC_UNLOCK: return ShareEncUnlock(pInfo);
    case SHARE_ENC_KEY_SAVE: return ShareEncKeyWrap(pInfo);
    case SHARE_ENC_KEY_VERIFY: return KeyVerify(pInfo);
    case SHARE_ENC_KEY_EXPORT: return ShareEncKeyExport(pInfo->szShareName);
    case SHARE_ENC_PATH_GET: return KIVOShareEncryptionPathGet(pInfo);
    case SHARE_ENC_KEY_RENAME: return ShareEncKeyRename(pInfo);
    case SHARE_ENC_KEY_REMOVE: return ShareEncKeyRemove(pInfo);
    default:
        KIVO_LOG(LOG_ERR, "Unknown action: %d", action);
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
}

}  // namespace

extern "C" int KIVOShareEncryptionAction(int action, PKIVOSHAREENCINFO pInfo)
{
    KVLIBCErrSetCode(0);
    if (!pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (action != SHARE_ENC_LOCK && action != SHARE_ENC_UNLOCK)
        return RunAction(action, pInfo);

    auto pData = std::make_unique<ShareEncPluginData>();
    std::memset(pData.get(), 0, sizeof *pData);
    int result = -1;
    // When this fails the action is not run at all: result stays -1 and the error left by the init
    // is the one reported.
    const bool plugins = ShareEncPluginInit(pInfo, action, pData.get()) == 0;
    if (plugins) {
        // A failing PRE plugin is logged but cannot veto the action.
        if (ShareEncPluginRun(pData.get(), PLUGIN_PHASE_PRE, 0) != 0)
            KIVO_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
        result = RunAction(action, pInfo);
    }
    // Taken before the POST phase, whose plugin calls may overwrite the error state; put back as
    // the last step.
    const int code = KVLIBCErrGet();
    const char *file = KVLIBCErrGetFile();
    const int line = KVLIBCErrGetLine();
    if (plugins) {
        if (ShareEncPluginRun(pData.get(), PLUGIN_PHASE_POST, result) != 0)
            KIVO_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
        ShareEncPluginExit(pData.get());
    }
    KVLIBCErrSet(code, file, line);
    return result;
}
