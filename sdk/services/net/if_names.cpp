/*
 * Checks interface names, builds file paths from them and extracts them from kernel listings. The
 * path builders do not check the name themselves, so callers run IsSafeIfName on outside input
 * first.
 */
#include <cstring>

#include "internal.h"

namespace kivo::net {

bool IsSafeIfName(const char *szName)
{
    if (!szName || !*szName || std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return false;
    size_t n = 0;
    for (const char *p = szName; *p; ++p, ++n) {
        const char c = *p;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == ':' || c == '-';
        // n counts the characters before this one: the 15th arrives with n = 14 and passes, the
        // 16th with n = 15 and is refused.
        if (!ok || n >= KIVO_NET_IFNAME_MAX - 1)
            return false;
    }
    return true;
}

std::string IfcfgPath(std::string_view name)
{
    return std::string("/etc/sysconfig/network-scripts/ifcfg-").append(name);
}

std::string DhcpInfoPath(std::string_view name)
{
    return std::string("/etc/dhcpc/dhcpcd-").append(name).append(".info");
}

bool NetDevLineName(std::string_view line, std::string &name)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view n = line.substr(0, colon);
    while (!n.empty() && (n.front() == ' ' || n.front() == '\t'))
        n.remove_prefix(1);
    if (n.empty())
        return false;
    // Longer names are cut to the same length limit.
    name.assign(n.substr(0, KIVO_NET_IFNAME_MAX - 1));
    return true;
}

}  // namespace kivo::net
