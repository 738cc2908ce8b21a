// The dynamic-DNS heartbeat switched on.
#include "kvlib_file.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

namespace {
constexpr const char* kDdnsConf = "/etc/ddns.conf";
}

extern "C" int UpdateDdnsHeartbeat(void)
{
    // Filled with this key and value, the format gives the line "enable_heartbeat=yes". Only a
    // negative return counts as failure and makes the step report -1.
    if (KVLIBCFileSetKeyValue(kDdnsConf, "enable_heartbeat", "yes", "%s=%s\n") < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileSetKeyValue %s failed", kDdnsConf);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
