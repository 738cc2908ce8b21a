/*
 * Runs one action on a set of daemons under an exclusive lock, with plugin events around it when
 * the caller gives a change record. The record's flags widen the request, and the PRE plugins see
 * RESULT 0. The rows then run, the lock is released, and the POST plugins get the final RESULT.
 * Without a record there are no events and just the requested daemons are handled. The return
 * value is the bits collected from the rows, or -1.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/err_state.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace {

constexpr unsigned kServiceLock = KVLIB_LOCK_SRVMGR;
constexpr int kServiceLockTimeoutSec = 5;

struct ChangeFlagBits {
    int flag;
    KIVOSERVICEMASK bits;
};
constexpr ChangeFlagBits kExpansion[] = {
    {KIVO_SERVICE_CHANGE_IP, KIVO_SERVICE_MASK_IP},
    {KIVO_SERVICE_CHANGE_HOSTNAME, KIVO_SERVICE_MASK_HOSTNAME},
    {KIVO_SERVICE_CHANGE_MTU, KIVO_SERVICE_MASK_MTU},
};

void SetEventArgs(KIVOSERVICECHANGE &ev)
{
    PLUGIN_COMMON_DATA *d = &ev.common;
    KIVOPluginSetArgInt(d, "SERVICE_IP_CHANGE", (ev.changeFlags & KIVO_SERVICE_CHANGE_IP) ? 1 : 0);
    KIVOPluginSetArgInt(d, "SERVICE_HOSTNAME_CHANGE",
                        (ev.changeFlags & KIVO_SERVICE_CHANGE_HOSTNAME) ? 1 : 0);
    KIVOPluginSetArgInt(d, "SERVICE_MTU_CHANGE", (ev.changeFlags & KIVO_SERVICE_CHANGE_MTU) ? 1 : 0);
    KIVOPluginSetArgInt(d, "SERVICE_DAEMON_ACTION", ev.action);
    KIVOPluginSetArgInt(d, "RESULT", ev.result);
}

}  // namespace

extern "C" int KVLIBNetService(KIVOSERVICEMASK request, int action, KIVOSERVICECHANGE *pChange)
{
    const int flags = pChange ? pChange->changeFlags : 0;
    if (request == 0 && flags == 0) {
        KIVO_LOG_FN_AT(LOG_ERR, "KVLIBNetService", 128, " bad parameter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Taken before the PRE event, so a failure here returns with no plugin called and no daemon
    // touched.
    if (KVLIBCFileLock(kServiceLock | KVLIB_LOCK_EX, kServiceLockTimeoutSec) != 0) {
        KIVO_LOG_FN_AT(LOG_ERR, "KVLIBNetService", 133, "lock failed");
        return -1;
    }
    int result = 0;
    KIVOSERVICECHANGE ev;
    std::memset(&ev, 0, sizeof ev);
    bool walk = true;
    if (pChange) {
        if (KIVOPluginInit("service", "service", &ev.common) != 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Fail to do plugin init");
            result = -1;
            walk = false;
        } else {
            ev.changeFlags = flags;
            ev.action = action;
            ev.result = 0;
            SetEventArgs(ev);
            if (KIVOPluginAction(PLUGIN_PHASE_PRE, &ev.common) != 0)
                KIVO_LOG(LOG_ERR, "Fail to execute service plugin (PRE)");
            // Flags alone make a valid request: with request 0 and the IP flag set, the walk
            // covers KIVO_SERVICE_MASK_IP.
            for (const auto &e : kExpansion)
                if (flags & e.flag)
                    request |= e.bits;
        }
    }
    if (walk)
        result = kivo::service::RunRows(request, action);
    // Released before the POST event, so another caller may already be changing services while
    // those plugins run.
    KVLIBCFileUnlock(kServiceLock);

    if (pChange) {
        kivo::KeepErrState keep;
        ev.result = result;
        KIVOPluginSetArgInt(&ev.common, "RESULT", result);
        if (KIVOPluginAction(PLUGIN_PHASE_POST, &ev.common) != 0)
            KIVO_LOG(LOG_ERR, "Fail to execute service plugin (POST)");
        if (KIVOPluginExit(&ev.common) != 0)
            KIVO_LOG_ERR_STATE(LOG_ERR, "Fail to do plugin exit");
    }
    return result;
}
