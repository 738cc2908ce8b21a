// The interface listing (all that is up) over 32 veth ports of a network
// namespace of its own, against getifaddrs plus SIOCGIFFLAGS collecting the
// same fields (name, flags, running, hardware address, address, netmask).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_util.h"
#include "kivo_net.h"

namespace {

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;

// Creates 16 veth pairs in a private network namespace and times two ways of listing them,
// KVLIBNetGetInterfaceInfo and PeerList. The ports are made once per process, and both listings
// must find all 32 before timing starts. The peer's socket has to be opened after MakePorts,
// because a socket stays in the namespace in which it was created.
bool MakePorts()
{
    // Needs the privilege to create namespaces. The shell started below inherits the new
    // namespace, so the ports never appear among the host's interfaces.
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    std::string cmd = "ip link set lo up";
    for (int i = 0; i < 16; ++i) {
        const std::string a = "eth" + std::to_string(i), b = "veth" + std::to_string(i);
        cmd += " && ip link add " + a + " type veth peer name " + b + " && ip addr add 198.51.100." +
               std::to_string(i + 1) + "/24 dev " + a + " && ip link set " + a + " up && ip link set " +
               b + " up";
    }
    return std::system(cmd.c_str()) == 0;
}

// Sixteen bytes hold the longest dotted IPv4 text, 15 characters, and its terminator. Fields for
// which nothing is found stay zero or empty.
struct Entry {
    int flags = 0;
    unsigned char mac[6] = {};
    char addr[16] = {};
    char mask[16] = {};
};

// What the listing gathers, the standard way.
int PeerList(int sock)
{
    struct ifaddrs* ifa = nullptr;
    if (getifaddrs(&ifa) != 0)
        return -1;
    // getifaddrs returns a separate node for each address of an interface, so the map gathers them
    // by name: eth0 has one node with its hardware address and another with its IPv4 address.
    std::map<std::string, Entry> out;
    for (struct ifaddrs* p = ifa; p; p = p->ifa_next) {
        // An interface can come without an address, and the family must not be read through a null
        // pointer.
        if (!p->ifa_addr)
            continue;
        Entry& e = out[p->ifa_name];
        if (p->ifa_addr->sa_family == AF_PACKET) {
            std::memcpy(e.mac, reinterpret_cast<sockaddr_ll*>(p->ifa_addr)->sll_addr, 6);
        } else if (p->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr, e.addr, sizeof e.addr);
            if (p->ifa_netmask)
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ifa_netmask)->sin_addr, e.mask,
                          sizeof e.mask);
        }
    }
    freeifaddrs(ifa);
    int n = 0;
    for (auto& [name, e] : out) {
        struct ifreq ifr {};
        // Copies at most 15 characters into a zeroed structure, so the name is always terminated.
        std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
        if (ioctl(sock, SIOCGIFFLAGS, &ifr) != 0)
            continue;
        e.flags = static_cast<short>(ifr.ifr_flags);
        // Leaves out lo, which MakePorts also brings up; without this test the count would be 33.
        if ((e.flags & IFF_UP) && !(e.flags & (IFF_LOOPBACK | IFF_POINTOPOINT)))
            ++n;
    }
    return n;
}

void BM_InterfaceListing(benchmark::State& state)
{
    // Being static, it runs MakePorts once even if the library calls this function again with more
    // iterations. A failure is remembered too, and each later call skips.
    static const bool ready = MakePorts();
    if (!ready) {
        state.SkipWithError("cannot make the ports");
        return;
    }
    // Opened outside the loop so that its cost is not charged to the peer.
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    KIVONETIFINFO list[KIVO_NET_MAX_IF];
    const int ours0 = KVLIBNetGetInterfaceInfo(list, KIVO_NET_MAX_IF, 3), peer0 = PeerList(sock);
    // 16 pairs with both ends up make 32.
    if (ours0 != 32 || peer0 != 32) {
        state.SkipWithError("the two listings disagree");
        close(sock);
        return;
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([&] { benchmark::DoNotOptimize(KVLIBNetGetInterfaceInfo(list, KIVO_NET_MAX_IF, 3)); });
        peer += Seconds([&] { benchmark::DoNotOptimize(PeerList(sock)); });
    }
    close(sock);
    MeanTimes(state, 1e6, "listing_us", ours, "getifaddrs_us", peer);
    // Below 1 the listing takes less time than the peer.
    state.counters["ratio"] = ours / peer;
}

}  // namespace

BENCHMARK(BM_InterfaceListing)->Unit(benchmark::kMicrosecond);
