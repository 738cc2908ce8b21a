#include <csignal>
#include <unistd.h>

#include "internal.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCExecv(const char *szProg, char *const argv[], int bWait)
{
    using namespace kivo::core::exec;
    if (!szProg || !argv)
        return -1;
    ChildWaitScope scope;
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        NullStdio();
        ::execv(szProg, argv);
        // Ends by a signal, so a waiting caller sees -1 and not an exit status.
        ::raise(SIGKILL);
        ::_exit(255);
    }
    if (!bWait)
        return 0;
    return WaitExitStatus(pid, -1);
}
