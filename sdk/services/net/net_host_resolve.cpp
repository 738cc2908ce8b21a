/*
 * Resolves a host name into a caller's array of text addresses, first with getaddrinfo and then,
 * if that gives nothing and the name has no dot or colon, through NmbLookup. The return value is
 * the number of addresses stored, or possibly more when bCountAll is set.
 */
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "internal.h"
#include "kivo_net.h"

namespace {

struct ResolveAddrInfoFree {
    void operator()(struct addrinfo *p) const { freeaddrinfo(p); }
};

void Store(KIVONETADDR &out, const struct addrinfo *ai)
{
    const void *src = ai->ai_family == AF_INET
                          ? static_cast<const void *>(
                                &reinterpret_cast<const struct sockaddr_in *>(ai->ai_addr)->sin_addr)
                          : static_cast<const void *>(
                                &reinterpret_cast<const struct sockaddr_in6 *>(ai->ai_addr)->sin6_addr);
    inet_ntop(ai->ai_family, src, out.szAddr, sizeof out.szAddr);
    out.family = ai->ai_family;
}

}  // namespace

extern "C" int KIVONetHostResolve(const char *szHost, PKIVONETADDR pAddrs, int max, int bCountAll)
{
    if (!szHost)
        return 0;
    // With no array the limit becomes 0, so neither path writes through pAddrs.
    if (!pAddrs || max < 0)
        max = 0;
    if (pAddrs)
        std::memset(pAddrs, 0, sizeof *pAddrs * static_cast<size_t>(max));

    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    int count = 0;
    if (getaddrinfo(szHost, nullptr, &hints, &res) == 0) {
        std::unique_ptr<struct addrinfo, ResolveAddrInfoFree> owner(res);
        for (const struct addrinfo *ai = res; ai; ai = ai->ai_next) {
            if (count < max) {
                if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6)
                    Store(pAddrs[count++], ai);
            } else if (bCountAll) {
                // Counts past the array without storing: three addresses with max 2 return 3, with
                // two entries filled.
                ++count;
            } else {
                break;
            }
        }
    }
    if (count > 0)
        return count;
    // Only a bare name can be a NetBIOS name.
    if (std::strchr(szHost, '.') || std::strchr(szHost, ':'))
        return 0;
    int stored = 0;
    kivo::net::NmbLookup(szHost, [&](const char *addr) {
        if (stored >= max)
            return false;
        // The array was zeroed above, so copying one byte less than the field keeps the text
        // terminated.
        std::strncpy(pAddrs[stored].szAddr, addr, sizeof pAddrs[stored].szAddr - 1);
        pAddrs[stored].family = AF_INET;
        ++stored;
        // Returning false ends the lookup as soon as the array is full.
        return stored < max;
    });
    return stored;
}
