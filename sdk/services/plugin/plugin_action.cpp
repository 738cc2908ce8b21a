#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_plugin.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace {

// The plug-ins' whole environment, built once: setenv per argument scans the
// environment each time, and a batch of thousands of users passes tens of
// thousands of arguments. false for a pair setenv would refuse.
bool BuildEnvironment(const PLUGIN_COMMON_DATA *pData, std::vector<std::string> &vars)
{
    vars.push_back(std::string("PATH=") + kivo::plugin::kPluginPath);
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> keys(KVLIBCSzListAlloc(1024));
    if (!keys || KVLIBCSzHashEnumKey(pData->pArgs, keys.addr()) < 0)
        return false;
    vars.reserve(static_cast<size_t>(keys.get()->nItem) + 1);
    for (int i = 0; i < keys.get()->nItem; ++i) {
        const char *key = KVLIBCSzListGet(keys.get(), i);
        const char *value = KVLIBCSzHashGetValue(pData->pArgs, key);
        if (!key || !*key || std::strchr(key, '=') || !value)
            return false;
        std::string var = std::string(key) + "=" + value;
        // An argument of that name replaces the search path, as an export would.
        if (std::strcmp(key, "PATH") == 0)
            vars[0] = std::move(var);
        else
            vars.push_back(std::move(var));
    }
    return true;
}

[[noreturn]] void RunPhase(int phase, const PLUGIN_COMMON_DATA *pData)
{
    std::vector<std::string> vars;
    std::vector<char *> envp;
    try {
        if (!BuildEnvironment(pData, vars))
            _exit(1);
        for (std::string &v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
    } catch (...) {
        _exit(1);
    }
    // This child only runs the plug-ins: their exec takes this array as it is.
    environ = envp.data();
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
    // Nothing installed for the event: nothing to start, not even the child.
    if (!pData->blInit || !pData->pList || pData->pList->nItem <= 0)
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
