/*
 * Parses one line of the kernel's route table. The interface name is skipped and not counted, so a
 * full line returns 10; an empty line returns 0.
 */
#include <cstdio>

#include "internal.h"

namespace kivo::net {

int ParseRouteLine(const char *szLine, RouteLine &out)
{
    int refcnt = 0, use = 0, metric = 0, mtu = 0, window = 0, irtt = 0;
    const int n = std::sscanf(szLine, "%*s%lx%lx%X%d%d%d%lx%d%d%d", &out.destination, &out.gateway,
                              &out.flags, &refcnt, &use, &metric, &out.mask, &mtu, &window, &irtt);
    return n < 0 ? 0 : n;
}

}  // namespace kivo::net
