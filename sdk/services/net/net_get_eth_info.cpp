/*
 * Reports speed, duplex and MTU of an interface. Speed and duplex come from the driver through an
 * ethtool ioctl, the MTU from KIVONetGetMtuSetting.
 */
#include <cerrno>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetGetEthInfo(PKIVOETHINFO pInfo, const char *szIfName)
{
    if (!pInfo || !szIfName || strlen(szIfName) > KIVO_NET_IFNAME_MAX) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFd sock = kivo::net::InetDgramSocket();
    if (!sock)
        return -1;

    struct ethtool_cmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.cmd = ETHTOOL_GSET;
    struct ifreq ifr = kivo::net::NamedIfreq(szIfName);
    ifr.ifr_data = reinterpret_cast<char *>(&cmd);
    if (ioctl(sock.get(), SIOCETHTOOL, &ifr) == 0) {
        // The helper joins the two halves in which the structure stores the speed. A rate outside
        // the four listed becomes -1, so 2500 is reported as -1.
        const unsigned speed = ethtool_cmd_speed(&cmd);
        pInfo->speed = (speed == 10 || speed == 100 || speed == 1000 || speed == 10000)
                           ? static_cast<int>(speed)
                           : -1;
        pInfo->duplex = (cmd.duplex == DUPLEX_HALF || cmd.duplex == DUPLEX_FULL) ? cmd.duplex : -1;
    } else if (errno != EOPNOTSUPP) {
        return -1;
    }
    // A driver without link settings keeps the caller's preset values.

    const int mtu = KIVONetGetMtuSetting(szIfName);
    // Without an MTU the call fails, although speed and duplex may already be stored in pInfo.
    if (mtu <= 0) {
        pInfo->MTU = -1;
        return -1;
    }
    pInfo->MTU = mtu;
    return 0;
}
