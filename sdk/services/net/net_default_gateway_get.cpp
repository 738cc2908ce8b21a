/*
 * Finds the IPv4 default gateway by reading the kernel's routing table line by line. The first
 * matching route wins and its address goes into the caller's buffer as dotted text. A return of 0
 * covers both a found gateway and none; empty text marks the latter.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <net/route.h>
#include <netinet/in.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetDefaultGatewayGet(char *szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    szBuf[0] = '\0';
    kivo::UniqueFile fp(std::fopen("/proc/net/route", "re"));
    if (!fp) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to open /proc/net/route, errno=[%s/%d]",
                      strerror(errno), errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    char line[512];
    // The first line holds the column titles; a table without even that has no gateway.
    if (!std::fgets(line, sizeof line, fp.get()))
        return 0;
    while (std::fgets(line, sizeof line, fp.get())) {
        kivo::net::RouteLine r;
        if (kivo::net::ParseRouteLine(line, r) < 10) {
            KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__,
                          "Unknow kernel routing table format, errno=[%s/%d]", strerror(errno), errno);
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        // The mask is tested too, because a route to half the address space can also have
        // destination 0.
        if ((r.flags & (RTF_UP | RTF_GATEWAY)) == (RTF_UP | RTF_GATEWAY) && r.destination == 0 &&
            r.mask == 0) {
            // The table prints the address word as the kernel holds it.
            struct in_addr gw;
            gw.s_addr = static_cast<in_addr_t>(r.gateway);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &gw, text, sizeof text);
            // A buffer below 16 bytes may cut the text, which still ends in a terminator.
            std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", text);
            return 0;
        }
    }
    return 0;
}
