// The time server older firmware offered as its default gives way to the
// public pool newer firmware offers.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cstdio>
#include <cstring>

#include "kivo_time.h"

namespace {

// This name is compared whole with the configured server, so a server the user chose is left
// alone, and a second run finds no match and saves nothing.
constexpr const char* kOldDefaultServer = "time.nist.gov";
constexpr const char* kPoolServer = "pool.ntp.org";

}  // namespace

extern "C" int UpdateNTPServer(void)
{
    KIVONTP ntp;
    std::memset(&ntp, 0, sizeof ntp);
    if (KIVONtpGet(&ntp) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KIVONtpGet() failed!!, kivoerr=" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    // A client that is switched off ends the step with 0 and keeps its server, even when that is
    // the old default.
    if (!ntp.clientOn) {
        UPDT_STEP_LOG(LOG_ERR, "NTP doesn't run");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    }
    if (std::strcmp(ntp.szServer, kOldDefaultServer) == 0) {
        std::snprintf(ntp.szServer, sizeof ntp.szServer, "%s", kPoolServer);
        // A failed save is only logged; the step still reports 0.
        if (KIVONtpSetEx(&ntp) < 0)
            UPDT_STEP_LOG(LOG_ERR, "KIVONtpSetEx() failed!!, kivoerr=" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
