/*
 * Asks the kernel for an interface's live IPv4 address and netmask, both left in network byte
 * order. It returns 1 when both were read, else 0.
 */
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include "internal.h"
#include "kivo_net.h"

namespace {

bool ReadAddr(int sock, const char *szIfName, unsigned long request, uint32_t *pOut)
{
    // Each query builds a fresh request, because the kernel's answer overwrites the block.
    struct ifreq ifr = kivo::net::NamedIfreq(szIfName);
    if (ioctl(sock, request, &ifr) != 0)
        return false;
    struct sockaddr_in sin;
    std::memcpy(&sin, &ifr.ifr_addr, sizeof sin);
    *pOut = sin.sin_addr.s_addr;
    return true;
}

}  // namespace

extern "C" int KIVONetGetIfAddrAndMask(const char *szIfName, uint32_t *pAddr, uint32_t *pMask)
{
    if (!szIfName || !pAddr || !pMask)
        return 0;
    kivo::UniqueFd sock = kivo::net::InetDgramSocket();
    if (!sock)
        return 0;
    // If the mask query fails, *pAddr has already been set.
    return ReadAddr(sock.get(), szIfName, SIOCGIFADDR, pAddr) &&
                   ReadAddr(sock.get(), szIfName, SIOCGIFNETMASK, pMask)
               ? 1
               : 0;
}
