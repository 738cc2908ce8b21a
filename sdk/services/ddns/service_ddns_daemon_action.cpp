/*
 * Starts, stops or reloads the DDNS daemon. Start and restart both run the script with "restart",
 * stop runs it with "stop", and a reload sends SIGHUP by pid file to heartbeatd and ddnsd. Stop
 * and reload return 0 when ddnsd is not running. 1 stands for success and also for an unknown
 * action, -1 for a failure.
 */
#include <csignal>
#include <syslog.h>

#include "kivo_cxx/log.h"
#include "kivo_netd.h"
#include "kvlib_exec.h"

namespace {
constexpr const char *kDdnsScript = "/usr/kivo/etc/rc.d/S09DDNS.sh";
constexpr const char *kDaemon = "/usr/kivo/sbin/ddnsd";
constexpr const char *kDaemonPid = "/var/run/ddnsd.pid";
constexpr const char *kHeartbeatPid = "/var/run/heartbeatd.pid";
}  // namespace

extern "C" int KIVOServiceDDNSDaemonAction(int action)
{
    int status;
    switch (action) {
    case KIVO_DDNS_START:
    case KIVO_DDNS_RESTART:
        status = KVLIBCExec(kDdnsScript, "restart", nullptr, nullptr, nullptr);
        break;
    case KIVO_DDNS_STOP:
    case KIVO_DDNS_RELOAD:
        if (!KVLIBCIsProcRunning(kDaemon))
            return 0;
        if (action == KIVO_DDNS_STOP) {
            status = KVLIBCExec(kDdnsScript, "stop", nullptr, nullptr, nullptr);
            break;
        }
        // The pids are read and signalled here, never handed to a shell.
        if (int r = KVLIBCSignalByPidFile(kHeartbeatPid, SIGHUP); r != 0)
            KIVO_LOG(LOG_ERR, "failed to [%s], ret=%d", "kill -HUP heartbeatd", r);
        // This signal alone decides the result; a failure at heartbeatd has been logged and passed
        // over.
        status = KVLIBCSignalByPidFile(kDaemonPid, SIGHUP);
        break;
    default:
        return 1;
    }
    if (status != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) : ", __FILE_NAME__, __LINE__,
                      "Failed to do action %d on DDNS daemon, return value=%d", action, status);
        return -1;
    }
    return 1;
}
