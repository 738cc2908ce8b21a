// Wireless and bridge settings of a model with a wireless card.
#include "steps/config_steps.h"

#include <initializer_list>
#include <strings.h>
#include <unistd.h>

#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int MigrateRemoveWifiConf(void)
{
    char szSupport[16] = {};
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "support_pci_wifi", szSupport, sizeof(szSupport), 0) > 0 &&
        strcasecmp(szSupport, "yes") == 0)
        return 0;
    // Each one is gone afterwards or was never there: failures change nothing.
    for (const char* szPath : {"/etc/sysconfig/network-scripts/ifcfg-wlan0", "/etc/sysconfig/network-scripts/ifcfg-lbr0",
                               "/etc/sysconfig/network-scripts/ifcfg-br0"})
        unlink(szPath);
    KVLIBCFileRemoveKey("/etc/sysconfig/network-scripts/ifcfg-eth0", "BRIDGE");
    for (const char* szPath : {"/usr/kivo/etc/pci-wireless.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
                               "/etc/dhcpd/dhcpd-lbr0-lbr0.conf", "/etc/hostapd/hostapd-wlan0.info",
                               "/etc/hostapd/hostapd-wlan0.conf"})
        unlink(szPath);
    return 0;
}
