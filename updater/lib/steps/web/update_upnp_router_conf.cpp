// The router behind the default gateway is marked as a UPnP router when
// automatic port forwarding is on.
#include <cstring>

#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

extern "C" int UpdateUPnPRouterConf(void)
{
    constexpr const char* kRouterConf = "/etc/portforward/router.conf";
    // Any result but 1 ends the step successfully with router.conf untouched.
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "runupnpportmapping", "yes", 0) != 1)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
    // Fits the longest dotted IPv4 address: 15 characters plus the terminator.
    char szGateway[16] = {};
    if (KIVONetDefaultGatewayGet(szGateway, sizeof szGateway) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to get default gateway.");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    if (KIVONetIsIPAddr(szGateway) != 1 || std::strcmp(szGateway, "0.0.0.0") == 0) {
        UPDT_STEP_LOG(LOG_ERR, "InValied Gateway IP [%s]", szGateway);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    if (KVLIBCFileSetSectionValue(kRouterConf, szGateway, "router_type", "upnp", "%s=%s\n") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to set section of [%s] in file[%s]", szGateway, kRouterConf);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
