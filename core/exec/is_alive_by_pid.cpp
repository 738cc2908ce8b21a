#include <cerrno>
#include <csignal>

#include "kvlib_exec.h"

extern "C" int KVLIBCIsAliveByPid(pid_t pid)
{
    // kill(0) and negative pids address process groups, not one process.
    if (pid <= 0)
        return 0;
    return ::kill(pid, 0) == 0 || errno == EPERM ? 1 : 0;
}
