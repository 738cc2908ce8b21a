/*
 * Lists network interfaces with flags, link state, MAC and IPv4 settings. Names come from the
 * kernel's device table; List filters them through ioctls and the requested view, Fill completes a
 * record, and VLAN parents are taken out of the logical view before sorting. One socket serves all
 * the ioctls of a call.
 */
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

namespace {

// Flags that keep an interface out of each listing.
constexpr int kMaskPhysical = IFF_LOOPBACK | IFF_POINTOPOINT | IFF_MASTER;
// The logical view shows a bond and hides its ports; the physical view hides the bond and keeps
// the ports.
constexpr int kMaskLogical = IFF_LOOPBACK | IFF_POINTOPOINT | IFF_SLAVE;
constexpr int kMaskAll = IFF_LOOPBACK | IFF_POINTOPOINT;

bool ReadNames(std::vector<std::string> &names)
{
    kivo::UniqueFile fp(std::fopen("/proc/net/dev", "re"));
    if (!fp) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    char line[512];
    // The first two lines are column titles.
    for (int skip = 0; skip < 2; ++skip) {
        if (!std::fgets(line, sizeof line, fp.get()))
            break;
    }
    std::string name;
    while (std::fgets(line, sizeof line, fp.get())) {
        // Monitor interfaces of wireless drivers are never the device's ports.
        if (kivo::net::NetDevLineName(line, name) && name.find("mon.") == std::string::npos)
            names.push_back(name);
    }
    // fgets returns null at the end of the file and on an error alike; ferror tells a short list
    // from a complete one.
    if (std::ferror(fp.get())) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return false;
    }
    return true;
}

// The real device of a VLAN interface; false when the name is no VLAN device.
bool VlanParent(int sock, const std::string &name, std::string &parent)
{
    struct vlan_ioctl_args req;
    std::memset(&req, 0, sizeof req);
    req.cmd = GET_VLAN_REALDEV_NAME_CMD;
    // The cleared request keeps its last byte zero, so the copied name is terminated.
    std::strncpy(req.device1, name.c_str(), sizeof req.device1 - 1);
    if (ioctl(sock, SIOCGIFVLAN, &req) != 0)
        return false;
    parent.assign(req.u.device2, strnlen(req.u.device2, sizeof req.u.device2));
    return true;
}

bool IsBridgePort(const std::string &name)
{
    // The kernel has this entry just for interfaces that are attached to a bridge.
    const std::string path = "/sys/class/net/" + name + "/brport";
    return access(path.c_str(), R_OK) == 0;
}

std::string Dotted(const struct sockaddr &sa)
{
    if (sa.sa_family != AF_INET)
        return {};
    struct sockaddr_in sin;
    std::memcpy(&sin, &sa, sizeof sin);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
    return text;
}

void Fill(int sock, const std::string &name, int flags, KIVONETIFINFO &e)
{
    // Clearing first means a query that fails leaves its field empty instead of failing the
    // listing; an interface without an address is still listed.
    std::memset(&e, 0, sizeof e);
    std::strncpy(e.szName, name.c_str(), sizeof e.szName - 1);
    e.flags = flags;
    e.linkState = (flags & IFF_RUNNING) ? 2 : 0;
    struct ifreq ifr = kivo::net::NamedIfreq(name.c_str());
    if (ioctl(sock, SIOCGIFHWADDR, &ifr) == 0)
        std::memcpy(e.MAC, ifr.ifr_hwaddr.sa_data, sizeof e.MAC);
    ifr = kivo::net::NamedIfreq(name.c_str());
    if (ioctl(sock, SIOCGIFADDR, &ifr) == 0) {
        const std::string a = Dotted(ifr.ifr_addr);
        std::strncpy(e.szAddr, a.c_str(), sizeof e.szAddr - 1);
    }
    ifr = kivo::net::NamedIfreq(name.c_str());
    if (ioctl(sock, SIOCGIFNETMASK, &ifr) == 0) {
        const std::string m = Dotted(ifr.ifr_netmask);
        std::strncpy(e.szNetmask, m.c_str(), sizeof e.szNetmask - 1);
    }
}

int List(PKIVONETIFINFO pInfo, int max, int type)
{
    const int vlanLoaded = KVLIBCModuleIsLoad("8021q");
    if (vlanLoaded < 0)
        return -1;
    if (type == 0 || type == 4) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int mask = type == KIVO_NET_LIST_PHYSICAL  ? kMaskPhysical
                     : type == KIVO_NET_LIST_LOGICAL ? kMaskLogical
                                                     : kMaskAll;
    std::vector<std::string> names;
    if (!ReadNames(names))
        return -1;
    kivo::UniqueFd sock = kivo::net::InetDgramSocket();
    if (!sock) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    std::vector<std::string> parents;
    int count = 0;
    for (const std::string &name : names) {
        // Checked before a record is written, so pInfo needs room for no more than max entries.
        if (count >= max)
            break;
        struct ifreq ifr = kivo::net::NamedIfreq(name.c_str());
        if (ioctl(sock.get(), SIOCGIFFLAGS, &ifr) != 0)
            continue;
        // The flags word is 16 bits wide; the record keeps it sign-extended.
        const int flags = static_cast<short>(ifr.ifr_flags);
        // This runs ahead of the up check below, so a VLAN that is down still puts its parent on
        // the list to be hidden.
        if (vlanLoaded == 1) {
            std::string parent;
            if (VlanParent(sock.get(), name, parent)) {
                if (type == KIVO_NET_LIST_PHYSICAL)
                    continue;
                if (type == KIVO_NET_LIST_LOGICAL)
                    parents.push_back(parent);
            }
        }
        if (!(flags & IFF_UP) || (flags & mask) || IsBridgePort(name))
            continue;
        // A null pInfo asks for the count alone. VLAN parents are not subtracted then, so that
        // count can exceed the one of a filled logical listing.
        if (pInfo)
            Fill(sock.get(), name, flags, pInfo[count]);
        ++count;
    }
    if (pInfo) {
        // A port that carries VLANs is seen through them in the logical view.
        if (count >= static_cast<int>(parents.size())) {
            // A parent with two VLANs is in the list twice; the second pass finds no record and
            // changes nothing.
            for (const std::string &parent : parents) {
                for (int i = 0; i < count; ++i) {
                    if (parent == pInfo[i].szName) {
                        // The last record fills the gap. With eth0 and eth0.5 listed and eth0 as
                        // parent, eth0.5 moves to slot 0 and count drops from 2 to 1.
                        pInfo[i] = pInfo[count - 1];
                        --count;
                        break;
                    }
                }
            }
        }
        // Restores the order after such moves. It is plain character order, so eth10 comes before
        // eth2.
        std::sort(pInfo, pInfo + count, [](const KIVONETIFINFO &a, const KIVONETIFINFO &b) {
            return std::strcmp(a.szName, b.szName) < 0;
        });
    }
    return count;
}

}  // namespace

extern "C" int KVLIBNetGetInterfaceInfo(PKIVONETIFINFO pInfo, int max, int type)
{
    if (max < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The strings and vectors in List can throw, and an exception must not reach callers of this C
    // interface.
    try {
        return List(pInfo, max, type);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
