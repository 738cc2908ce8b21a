// In storage, beneath services: the fan type setting signals the daemon.
#include <csignal>

#include "kivo_corvd.h"
#include "kvlib_exec.h"

extern "C" int KIVOCorvdSignal(int sig)
{
    const int pid = KVLIBCReadPidFile(SZF_CORVD_PID);
    // No pid file or no number in it: the daemon is not running, no error.
    if (pid <= 0)
        return 0;
    return ::kill(static_cast<pid_t>(pid), sig) != 0 ? -1 : 0;
}
