/*
 * Reads an interface's MTU with SIOCGIFMTU on a datagram socket. Callers can tell two failures
 * apart: -1 means a bad name or no socket, while 0 means the kernel refused the query.
 */
#include <cstring>
#include <sys/ioctl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetGetMtuSetting(const char *szIfName)
{
    if (!szIfName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (strlen(szIfName) > KIVO_NET_IFNAME_MAX) {
        KIVO_LOG(LOG_ERR, "interface name is too long");
        return -1;
    }
    kivo::UniqueFd sock = kivo::net::InetDgramSocket();
    if (!sock)
        return -1;
    struct ifreq ifr = kivo::net::NamedIfreq(szIfName);
    if (ioctl(sock.get(), SIOCGIFMTU, &ifr) != 0)
        return 0;
    return ifr.ifr_mtu;
}
