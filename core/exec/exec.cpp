/*
 * Runs a program with up to four arguments and a PATH-only environment, waits for it and returns
 * its exit status. The child comes from SpawnStandardChild, so it has null standard streams and a
 * session of its own. A result of -1 stands for a failure or a death by signal, and 255 also for a
 * program that could not be started.
 */
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCExec(const char *szProg, const char *a1, const char *a2, const char *a3,
                          const char *a4)
{
    using namespace kivo::core::exec;
    if (!szProg) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Arguments end at the first NULL, so a2 alone is never passed.
    const char* argv[6] = {szProg, nullptr, nullptr, nullptr, nullptr, nullptr};
    const char* args[4] = {a1, a2, a3, a4};
    for (int i = 0; i < 4 && args[i]; ++i)
        argv[i + 1] = args[i];

    // Everything the child needs is built before fork.
    std::string path;
    // Without PATH the array is still not null, so the child gets an empty environment instead of
    // the caller's.
    const char* envp[2] = {nullptr, nullptr};
    try {
        if (const char* p = std::getenv("PATH")) {
            path = std::string("PATH=") + p;
            envp[0] = path.c_str();
        }
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }

    ChildWaitScope scope;
    pid_t pid = -1;
    const int spawned =
        SpawnStandardChild(szProg, const_cast<char* const*>(argv), const_cast<char* const*>(envp), &pid);
    if (spawned < 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (spawned == 0)
        return 255;  // could not be executed
    // A child already reaped elsewhere (ECHILD) counts as exit status 0.
    int ret = WaitExitStatus(pid, 0);
    if (ret == -1)
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return ret;
}
