// Both address lists hold their addresses as text, so that IPv6 ones fit.
#include "steps/autoblock/deny_list.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateIPsdenyforIPv6(void)
{
    UPDTConvertDenyFileIPv6("/etc/kivoIPs.deny");
    UPDTConvertDenyFileIPv6("/tmp/login_fail.list");
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_ZERO, 0);
}
