// Rule files follow the interface renames: the PPPoE link is ppp0 and a
// bonded device's port is bond0.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/net/net_steps.h"

#include <unistd.h>

#include "kivo_net.h"

extern "C" int UpdateFirewallConf(void)
{
    int err = 0;
    if (kivo::updt::RenameFirewallFile("/etc/firewall/pppoe.conf", "/etc/firewall/ppp0.conf", __LINE__) != 0)
        err = -1;
    if (access("/etc/firewall/eth0.conf", F_OK) == 0 && KIVONetIsBonding() == 1 &&
        kivo::updt::RenameFirewallFile("/etc/firewall/eth0.conf", "/etc/firewall/bond0.conf", __LINE__) != 0)
        err = -1;
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, err);
}
