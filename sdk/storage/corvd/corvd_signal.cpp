// In storage, beneath services: the fan type setting signals the daemon.
#include <csignal>
#include <cstdio>
#include <string>

#include "kivo_corvd.h"
#include "kvlib_exec.h"
#include "kivo_cxx/raii.h"

extern "C" int KIVOCorvdSignal(int sig)
{
    const int pid = KVLIBCReadPidFile(SZF_CORVD_PID);
    // No pid file or no number in it: the daemon is not running, no error.
    if (pid <= 0)
        return 0;
    // A stale pid file may name another process by now: never signal that.
    char comm[32] = "";
    const std::string commPath = "/proc/" + std::to_string(pid) + "/comm";
    kivo::UniqueFile fp(std::fopen(commPath.c_str(), "re"));
    if (!fp || !std::fgets(comm, sizeof(comm), fp.get()) || std::string(comm) != "corvd\n")
        return 0;
    return ::kill(static_cast<pid_t>(pid), sig) != 0 ? -1 : 0;
}
