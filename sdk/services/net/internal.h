#pragma once

#include <cstring>
#include <net/if.h>

#include "kivo_cxx/raii.h"

namespace kivo::net {

// A request block naming the interface; the caller has checked its length.
inline struct ifreq NamedIfreq(const char *szIfName)
{
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, szIfName, IFNAMSIZ - 1);
    return ifr;
}

UniqueFd InetDgramSocket();

}  // namespace kivo::net
