/*
 * Announces a newly blocked address, first in the system log and then as a notification filled in
 * from a table of placeholders. It returns nothing, so a failure shows only in the error code or
 * the log.
 */
#include <cstring>
#include <ctime>
#include <string>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_net.h"
#include "kivo_log.h"
#include "kivo_notify.h"
#include "kvlib_string.h"

extern "C" void AutoBlockINotifyAdd(const char *szAddr, time_t blockedSince,
                                    const KIVOAUTOBLOCKCONF *pConf)
{
    if (!szAddr || !pConf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return;
    }
    char host[64] = {};
    if (KIVOLnxGetHostname(host) < 0) {
        KVLIBC_ERR_SET(ERR_KILL_FAILED);
        return;
    }
    PKVLIBSZHASH vars = KVLIBCSzHashAlloc(512);
    if (!vars) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return;
    }
    kivo::ScopeExit free{[&] { KVLIBCSzHashFree(vars); }};
    char when[64] = {};
    std::string timeText = "00:00:00";
    // ctime_r ends its text with a line break, which the trim removes; if either call fails,
    // "00:00:00" stands in.
    if (ctime_r(&blockedSince, when) && KVLIBCStrTrimSpace(when, nullptr) >= 0)
        timeText = when;
    else
        KIVO_LOG(LOG_ERR, "KVLIBCStrTrimSpace() failed! szInput[%s], kivoerr=[0x%04X]", when,
                 KVLIBCErrGet());
    // Logged before the table is filled, so the entry remains even if the notification cannot be
    // built.
    KIVOLogSet1(1, 2, 0x12A00003u, szAddr, timeText.c_str(), "", "");
    // Named variables, because pairs keeps only their c_str() pointers, which must stay valid
    // until the loop ends.
    const std::string attempts = std::to_string(pConf->attempts);
    const std::string minutes = std::to_string(pConf->attemptMin);
    const char* pairs[][2] = {{"%HOSTNAME%", host},
                              {"%AUTOBLOCK_TIME%", timeText.c_str()},
                              {"%CLIENT_IP%", szAddr},
                              {"%AUTOBLOCK_ATTEMPTS%", attempts.c_str()},
                              {"%AUTOBLOCK_ATTEMPT_MIN%", minutes.c_str()}};
    for (const auto& p : pairs)
        if (KVLIBCSzHashSetValue(&vars, p[0], p[1]) < 0) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return;
        }
    KIVO_LOG(LOG_ERR, "Before KIVOSysNotifySendNotifiction");
    KIVOSysNotifySendNotifiction("AutoBlockAdd", &vars);
}
