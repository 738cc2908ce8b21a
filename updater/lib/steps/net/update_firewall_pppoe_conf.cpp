// Later firmware names the PPPoE rule file after the service again.
#include "steps/config_steps.h"
#include "steps/net/net_steps.h"

extern "C" int UpdateFirewallPPPoEConf(void)
{
    return kivo::updt::RenameFirewallFile("/etc/firewall/ppp0.conf", "/etc/firewall/pppoe.conf", __LINE__);
}
