// The time daemon's switch splits into a client and a server switch.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/time/time_steps.h"

#include "kvlib_settings.h"

extern "C" int UpdateNtpClientServer(void)
{
    int err = 0;
    if (kivo::updt::MoveInfoKey("run_ntpd", "run_ntp_client", 32, " ", __LINE__) < 0)
        err = -1;
    if (KVLIBCINFOSetKeyValue("run_ntp_server", "no") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to add run_ntp_server in /etc/kivoinfo.conf. " KIVO_ERR_STATE_FMT,
                      KIVO_ERR_STATE_ARGS);
        err = -1;
    }
    return err;
}
