#include <cerrno>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCForkNoWaitChild(void)
{
    using namespace kivo::core::exec;
    ChildWaitScope scope;
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid > 0) {
        WaitExitStatus(pid, 0);
        return 1;
    }
    // The middle child only forks and goes, so the grandchild is adopted by init.
    pid_t grand = ::fork();
    if (grand < 0) {
        KIVO_LOG(LOG_ERR, "Failed to fork(). errno=[%d/%m]", errno);
        ::_exit(255);
    }
    if (grand > 0)
        ::_exit(0);
    ::sleep(1);
    NullStdio();
    return 0;
}
