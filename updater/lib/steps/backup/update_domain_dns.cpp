// The domain's DNS server becomes the device's DNS setting.
#include "kivo_net.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateDomainDNS(void)
{
    char szDns[32] = {};
    const int got = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, "domain_dns", szDns, sizeof szDns, 0);
    if (got < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get domain_dns in %s. " KIVO_ERR_STATE_FMT, KVLIB_SZF_KIVOINFO,
                      KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    // The key goes only once its server is in place, so a failed set is
    // tried again by the next walk.
    if (got > 0 && KIVONetDnsSet(szDns) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to set DNS server [%s]. " KIVO_ERR_STATE_FMT, szDns, KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    if (UPDTInfoRemoveKey("domain_dns") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to remove domain_dns in %s. " KIVO_ERR_STATE_FMT, KVLIB_SZF_KIVOINFO,
                      KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
