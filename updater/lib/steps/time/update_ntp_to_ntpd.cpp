// The one-shot time command gave way to the time daemon.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/time/time_steps.h"

#include "kivo_schedule.h"

extern "C" int UpdateNtpToNtpd(void)
{
    // The two parts run independently: a failed key move does not keep the crontab entry from
    // being removed, and a failure in either one makes the result -1.
    int err = 0;
    if (kivo::updt::MoveInfoKey("run_ntpdate", "run_ntpd", 32, "", __LINE__) < 0)
        err = -1;
    if (KIVOCrontabUpdate("/usr/sbin/ntpdate", nullptr, 0) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove ntpdate in /etc/crontab." KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        err = -1;
    }
    UPDT_STEP_LOG(LOG_ERR, "updater: %s, err=%d", "UpdateNtpToNtpd", err);
    return err;
}
