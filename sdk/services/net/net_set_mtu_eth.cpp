/*
 * Sets the MTU of a running interface with SIOCSIFMTU; the configuration files are not touched.
 */
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetSetMtuEth(const char *szMtu, const char *szIfName)
{
    if (!szMtu || !szIfName || strlen(szIfName) > KIVO_NET_IFNAME_MAX) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFd sock = kivo::net::InetDgramSocket();
    if (!sock)
        return -1;
    struct ifreq ifr = kivo::net::NamedIfreq(szIfName);
    // atoi turns text without leading digits into 0, and the number goes to the kernel without a
    // range check here.
    ifr.ifr_mtu = atoi(szMtu);
    return ioctl(sock.get(), SIOCSIFMTU, &ifr) == 0 ? 0 : -1;
}
