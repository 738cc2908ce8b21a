#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_plugin.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace {

[[noreturn]] void RunPhase(int phase, const PLUGIN_COMMON_DATA *pData)
{
    clearenv();
    bool ok = setenv("PATH", kivo::plugin::kPluginPath, 1) == 0;
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(1024);
    ok = ok && keys && KVLIBCSzHashEnumKey(pData->pArgs, &keys) >= 0;
    for (int i = 0; ok && i < keys->nItem; ++i) {
        const char *key = KVLIBCSzListGet(keys, i);
        const char *value = KVLIBCSzHashGetValue(pData->pArgs, key);
        ok = value && setenv(key, value, 1) == 0;
    }
    if (!ok)
        _exit(1);
    const char *arg = phase == PLUGIN_PHASE_PRE ? "--pre" : "--post";
    for (int i = 0; i < pData->pList->nItem; ++i) {
        const char *path = KVLIBCSzListGet(pData->pList, i);
        if (!KVLIBCFileExist(path))
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        else if (KVLIBCTimedExecWithEnv(PLUGIN_TIMEOUT_SEC, path, arg, nullptr) >= 0)
            continue;
        KIVO_LOG_ERR_STATE(LOG_ERR, "Fail to execute service plugin script (%s %d)", path, phase);
    }
    _exit(0);
}

int Action(int phase, PLUGIN_COMMON_DATA *pData)
{
    if ((phase != PLUGIN_PHASE_PRE && phase != PLUGIN_PHASE_POST) || !pData) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!pData->blInit)
        return 0;
    const pid_t pid = KVLIBCForkCloseIO();
    if (pid < 0) {
        KVLIBC_ERR_SET(ERR_FORK_FAILED);
        return -1;
    }
    if (pid == 0)
        RunPhase(phase, pData);
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return 0;
    KVLIBC_ERR_SET(ERR_CONVERSION);
    return -1;
}

}  // namespace

extern "C" int KIVOPluginAction(int phase, PLUGIN_COMMON_DATA *pData)
{
    kivo::plugin::KeepErrState keep;
    const int ret = Action(phase, pData);
    if (ret != 0)
        KIVO_LOG_ERR_STATE(LOG_ERR, "Plugin action Failed");
    return ret;
}
