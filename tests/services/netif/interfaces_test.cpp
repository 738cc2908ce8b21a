// Interfaces and addresses on a network namespace of this test's own: veth
// ports with addresses, a port that is down, a "mon." port, a bridge with a
// port, and lo. The namespace's sysfs is shown at /sys/class/net, so bridge
// ports are the kernel's own; the host name lives in a UTS namespace.
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "sdk/services/net/internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::test;

namespace {

// Returns the listed names in the library's order. A failed call gives a negative count and so an
// empty list. The array has a fixed size, so max must not go above KIVO_NET_MAX_IF.
std::vector<std::string> Names(int type, int max = KIVO_NET_MAX_IF)
{
    KIVONETIFINFO list[KIVO_NET_MAX_IF];
    const int n = KVLIBNetGetInterfaceInfo(list, max, type);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(list[i].szName);
    return out;
}

// The result points into the caller's vector and is valid only until that vector is resized, so
// the list has to be cut to its final length first.
const KIVONETIFINFO* Find(const std::vector<KIVONETIFINFO>& list, const char* name)
{
    for (const auto& e : list)
        if (std::strcmp(e.szName, name) == 0)
            return &e;
    return nullptr;
}

// Six pairs of digits, five colons and the terminator fill the 18 bytes. The digits are lower
// case, as sysfs writes them, so the two texts can be compared directly.
std::string Mac(const unsigned char* m)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

// Cuts the line break that sysfs puts after the address, which would otherwise spoil the
// comparison.
std::string SysfsAddress(const std::string& ifname)
{
    std::string a = ReadFile("/sys/class/net/" + ifname + "/address");
    return a.substr(0, a.find('\n'));
}

const char* kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-";

}  // namespace

// All tests of this suite share one set of ports, built once. A test that adds a port or changes a
// link has to undo it, because others expect exact port lists; configuration files and the default
// route are reset before each test.
class Interfaces : public ::testing::Test {
protected:
    // The order matters: the namespaces come first, then the ports, then the sysfs mount. A sysfs
    // mount shows the network namespace of the process that mounts it, so one made earlier would
    // show the wrong ports.
    static void SetUpTestSuite()
    {
        // From here on the process stays in its new namespaces. Without this step the commands
        // below would change the network of the machine running the tests.
        ASSERT_EQ(unshare(CLONE_NEWNET | CLONE_NEWUTS), 0);
        // Both ends of eth0 are up, which gives it carrier. The peer of eth1 stays down, so eth1
        // is up without carrier. eth2 is left down itself, and eth3 is up but belongs to br0.
        ASSERT_EQ(kivo::test::Run("ip link set lo up && "
                      "ip link add eth0 type veth peer name veth0 && "
                      "ip addr add 192.0.2.10/24 dev eth0 && ip link set eth0 up && ip link set veth0 up && "
                      "ip link add eth1 type veth peer name veth1 && "
                      "ip addr add 198.51.100.7/25 dev eth1 && ip link set eth1 up && "
                      "ip link add eth2 type veth peer name veth2 && "
                      "ip link add mon.eth0 type veth peer name vmon && ip link set mon.eth0 up && "
                      "ip link add br0 type bridge && ip link add eth3 type veth peer name veth3 && "
                      "ip link set eth3 master br0 && ip link set eth3 up && ip link set br0 up"),
                  0);
        // The namespace's own sysfs: its class/net links point into devices/virtual/net.
        ASSERT_EQ(kivo::test::Run("mkdir -p /tmp/.netsys /sys/class/net /sys/devices/virtual/net && "
                      "mount -t sysfs netsys /tmp/.netsys && "
                      "mount --bind /tmp/.netsys/class/net /sys/class/net && "
                      "mount --bind /tmp/.netsys/devices/virtual/net /sys/devices/virtual/net"),
                  0);
    }
    void SetUp() override
    {
        RemoveAll("/etc/sysconfig");
        RemoveAll("/etc/dhcpc");
        // Often there is no default route to delete; the command then fails, which is why its
        // message is dropped and its status ignored.
        kivo::test::Run("ip route del default 2>/dev/null");
    }
};

TEST_F(Interfaces, ListingLeavesOutDownMonitorLoopbackAndBridgePorts)
{
    // Missing here are eth2 and the unused peers (down), eth3 (a bridge port), mon.eth0 and lo.
    // veth0 is listed although it has no address.
    const std::vector<std::string> up = {"br0", "eth0", "eth1", "veth0"};
    // Without bonds or VLANs the three views hold the same ports, in name order.
    for (int type : {1, 2, 3, 5, -1})
        EXPECT_EQ(Names(type), up) << "type " << type;
    for (int type : {0, 4}) {
        KVLIBCErrSet(0, nullptr, 0);
        // The array is null here, but that is not the error: the calls with type 3 below accept a
        // null array and just count.
        EXPECT_EQ(KVLIBNetGetInterfaceInfo(nullptr, KIVO_NET_MAX_IF, type), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << "type " << type;
    }
    EXPECT_EQ(KVLIBNetGetInterfaceInfo(nullptr, -1, 3), -1);
    EXPECT_EQ(KVLIBNetGetInterfaceInfo(nullptr, KIVO_NET_MAX_IF, 3), 4);
    // The count is capped by max, so 2 means at least two ports and not exactly two.
    EXPECT_EQ(KVLIBNetGetInterfaceInfo(nullptr, 2, 3), 2);
    EXPECT_EQ(KVLIBNetGetInterfaceInfo(nullptr, 0, 3), 0);
    // A short array: the first ports of the file, then sorted.
    EXPECT_EQ(Names(3, 2).size(), 2u);
}

TEST_F(Interfaces, EntriesCarryTheKernelsFacts)
{
    std::vector<KIVONETIFINFO> list(KIVO_NET_MAX_IF);
    const int n = KVLIBNetGetInterfaceInfo(list.data(), KIVO_NET_MAX_IF, 3);
    ASSERT_EQ(n, 4);
    list.resize(n);
    const KIVONETIFINFO* eth0 = Find(list, "eth0");
    const KIVONETIFINFO* eth1 = Find(list, "eth1");
    const KIVONETIFINFO* veth0 = Find(list, "veth0");
    ASSERT_TRUE(eth0 && eth1 && veth0);
    EXPECT_STREQ(eth0->szAddr, "192.0.2.10");
    EXPECT_STREQ(eth0->szNetmask, "255.255.255.0");
    // A link state of 2 goes with carrier and 0, as on eth1, with a port that is up without it.
    // Flag 0x1 below is the kernel's bit for an interface that is up.
    EXPECT_EQ(eth0->linkState, 2);
    EXPECT_TRUE(eth0->flags & 0x1);
    EXPECT_EQ(Mac(eth0->MAC), SysfsAddress("eth0"));
    // Up without carrier: its peer is down.
    EXPECT_STREQ(eth1->szAddr, "198.51.100.7");
    EXPECT_STREQ(eth1->szNetmask, "255.255.255.128");
    EXPECT_EQ(eth1->linkState, 0);
    // A port without an address is still a full entry, with empty strings for address and netmask.
    EXPECT_STREQ(veth0->szAddr, "");
    EXPECT_STREQ(veth0->szNetmask, "");
}

TEST_F(Interfaces, DevTypeMatchAndBonding)
{
    EXPECT_EQ(KIVONetIsDevTypeMatch("eth0", 2), 1);
    EXPECT_EQ(KIVONetIsDevTypeMatch("br0", 1), 1);
    // Four of these ports exist in the kernel, but the listing leaves them out, so they are
    // reported as no such interface, just like bond0, which does not exist.
    for (const char* absent : {"eth2", "eth3", "mon.eth0", "lo", "bond0"}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVONetIsDevTypeMatch(absent, 3), 0) << absent;
        EXPECT_EQ(KVLIBCErrGet(), ERR_NET_NO_SUCH_INTERFACE) << absent;
    }
    EXPECT_EQ(KIVONetIsDevTypeMatch(nullptr, 3), 0);
    EXPECT_EQ(KIVONetIsBonding(), 0);

    uint32_t addr = 0, mask = 0;
    ASSERT_EQ(KIVONetGetIfAddrAndMask("eth1", &addr, &mask), 1);
    // Addresses and masks come back in network byte order, the form inet_addr gives. A port
    // without an address and an unknown port both answer 0.
    EXPECT_EQ(addr, inet_addr("198.51.100.7"));
    EXPECT_EQ(mask, inet_addr("255.255.255.128"));
    EXPECT_EQ(KIVONetGetIfAddrAndMask("veth0", &addr, &mask), 0);
    EXPECT_EQ(KIVONetGetIfAddrAndMask("nosuch0", &addr, &mask), 0);
}

// The index counts through the sorted list: br0 is 0, eth0 is 1, eth1 is 2 and veth0 is 3. Index 4
// is past the end and answers 0, while -1 and 32 are refused as bad parameters.
TEST_F(Interfaces, CardByIndexAndByConfiguredAddress)
{
    WriteFile(std::string(kIfcfg) + "eth0",
              "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.0.2.10\nNETMASK=255.255.255.0\n");
    // A static port has its address in the interface file, while for a DHCP port it is read from
    // the client's info file, so eth1 needs both files.
    WriteFile(std::string(kIfcfg) + "eth1", "DEVICE=eth1\nBOOTPROTO=dhcp\n");
    WriteFile("/etc/dhcpc/dhcpcd-eth1.info", "IPADDR=198.51.100.7\nNETMASK=255.255.255.128\n");

    KIVONETINFO card;
    std::memset(&card, 0x5A, sizeof card);
    ASSERT_EQ(KIVONetGetCard1(1, nullptr, &card), 1);
    EXPECT_STREQ(card.szName, "eth0");
    EXPECT_EQ(card.mode, 1);
    EXPECT_EQ(card.linkUp, 1);
    EXPECT_EQ(Mac(card.MAC), SysfsAddress("eth0"));
    EXPECT_STREQ(card.szAddr, "192.0.2.10");
    EXPECT_STREQ(card.szNetmask, "255.255.255.0");

    // With an address given the search goes by address and not by index: index 0 alone would mean
    // br0, which has no interface file and would fail.
    ASSERT_EQ(KIVONetGetCard1(0, "198.51.100.7", &card), 1);
    EXPECT_STREQ(card.szName, "eth1");
    // Mode 0 is DHCP, and mode 1, seen on eth0 above, is a static address.
    EXPECT_EQ(card.mode, 0);
    EXPECT_EQ(card.linkUp, 0);
    EXPECT_STREQ(card.szAddr, "198.51.100.7");
    EXPECT_STREQ(card.szNetmask, "255.255.255.128");

    EXPECT_EQ(KIVONetGetCard1(0, "203.0.113.9", &card), 0);
    EXPECT_EQ(KIVONetGetCard1(4, nullptr, &card), 0);
    // br0 has no interface file to read its address from.
    EXPECT_EQ(KIVONetGetCard1(0, nullptr, &card), -1);
    for (int bad : {32, -1}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVONetGetCard1(bad, nullptr, &card), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KIVONetGetCard1(0, nullptr, nullptr), -1);

    char ip[20];
    EXPECT_EQ(KIVOLnxGetIP("eth1", ip, sizeof ip), 1);
    EXPECT_STREQ(ip, "198.51.100.7");
    // The buffer gets a text first, to show that the call empties it when the port has no address.
    std::strcpy(ip, "x");
    EXPECT_EQ(KIVOLnxGetIP("eth2", ip, sizeof ip), 0);
    EXPECT_STREQ(ip, "");
}

// Asking is not free of side effects: a file without BOOTPROTO gets "BOOTPROTO=static" appended,
// after a line break if the last line lacks one. The second call finds the key and adds nothing.
TEST_F(Interfaces, DhcpTestAddsStaticOnce)
{
    const std::string file = std::string(kIfcfg) + "eth0";
    WriteFile(file, "DEVICE=eth0\nIPADDR=192.0.2.10");
    EXPECT_EQ(BlKIVOLnxIsDHCP("eth0"), 0);
    EXPECT_EQ(BlKIVOLnxIsDHCP("eth0"), 0);
    EXPECT_EQ(ReadFile(file), "DEVICE=eth0\nIPADDR=192.0.2.10\nBOOTPROTO=static\n");
    for (const char* value : {"dhcp", "DHCP"}) {
        WriteFile(file, std::string("BOOTPROTO=") + value + "\n");
        EXPECT_EQ(BlKIVOLnxIsDHCP("eth0"), 1) << value;
    }
    // A value other than dhcp, here "none", counts as not DHCP, and so does an empty or null name.
    WriteFile(file, "BOOTPROTO=none\n");
    EXPECT_EQ(BlKIVOLnxIsDHCP("eth0"), 0);
    EXPECT_EQ(BlKIVOLnxIsDHCP(""), 0);
    EXPECT_EQ(BlKIVOLnxIsDHCP(nullptr), 0);
}

TEST_F(Interfaces, NamesThatWouldLeaveTheFolderAreRefused)
{
    WriteFile("/etc/sysconfig/ifcfg-x", "IPADDR=192.0.2.99\nNETMASK=255.0.0.0\n");
    KIVONETINFO info{};
    char ip[20];
    // The names hold path parts, blanks or shell characters, or are too long: Linux allows 15
    // characters for an interface name and the long one has 16. The DHCP test can only answer 0 or
    // 1, so its refusal shows in the error code.
    for (const char* bad : {"../ifcfg-x", "eth0 x", "eth0;reboot", "a$b", "abcdefghijklmnop", ".."}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(BlKIVOLnxIsDHCP(bad), 0) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << bad;
        EXPECT_EQ(KIVONetGetIfIpConfig(bad, &info), -1) << bad;
        EXPECT_EQ(KIVOLnxGetIP(bad, ip, sizeof ip), -1) << bad;
    }
    // The fixture removed the whole configuration tree, so a folder found here would have been
    // created by a refused call.
    EXPECT_FALSE(FileExists("/etc/sysconfig/network-scripts"));
    EXPECT_EQ(ReadFile("/etc/sysconfig/ifcfg-x"), "IPADDR=192.0.2.99\nNETMASK=255.0.0.0\n");
}

TEST_F(Interfaces, DefaultGatewayOverEthAndNone)
{
    // The starting "x" shows that having no default route is a success that empties the buffer,
    // not a call that leaves it alone.
    char gw[16] = "x";
    ASSERT_EQ(KIVONetDefaultGatewayGet(gw, sizeof gw), 0);
    EXPECT_STREQ(gw, "");
    ASSERT_EQ(kivo::test::Run("ip route add default via 192.0.2.1 dev eth0"), 0);
    ASSERT_EQ(KIVONetDefaultGatewayGet(gw, sizeof gw), 0);
    EXPECT_STREQ(gw, "192.0.2.1");
    char small[5];
    ASSERT_EQ(KIVONetDefaultGatewayGet(small, sizeof small), 0);
    EXPECT_STREQ(small, "192.");
}

TEST_F(Interfaces, DefaultGatewayOverPpp0)
{
    // A port named ppp0 carries the default route, as the PPPoE client sets it.
    ASSERT_EQ(kivo::test::Run("ip link add ppp0 type veth peer name vppp0 && ip link set ppp0 up && "
                              "ip route add 192.0.2.0/28 via 192.0.2.1 dev eth0 && "
                              "ip route add default via 203.0.113.1 dev ppp0 onlink"),
              0);
    char gw[16] = "x";
    EXPECT_EQ(KIVONetDefaultGatewayGet(gw, sizeof gw), 0);
    EXPECT_STREQ(gw, "203.0.113.1");
    // The namespace outlives this test and the listing tests expect exactly four ports. Deleting
    // ppp0 also removes its peer and the default route over it.
    kivo::test::Run("ip route del 192.0.2.0/28; ip link del ppp0");
}

// The result counts the columns after the interface name: 11 columns give 10 and 4 columns give 3,
// which is enough to have the gateway. The gateway stays the raw hex number; on a little-endian
// machine 0102000A is 10.0.2.1.
TEST(RouteTable, LinesOfTheKernelsFormat)
{
    const struct {
        const char* line;
        int fields;
        unsigned long gateway;
    } cases[] = {
        {"ppp0\t00000000\t0102000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", 10, 0x0102000A},
        {"eth0\t00000000\t0102000A\t0003\n", 3, 0x0102000A},
        {"eth0\n", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        kivo::net::RouteLine r;
        EXPECT_EQ(kivo::net::ParseRouteLine(c.line, r), c.fields) << c.line;
        EXPECT_EQ(r.gateway, c.gateway) << c.line;
    }
}

// The result is 1 when text remains before the first dot and 0 when nothing does, as with ".lan".
// The names are set in the suite's own UTS namespace, so the machine keeps its name.
TEST_F(Interfaces, HostNameUpToItsFirstDot)
{
    const struct {
        const char* set;
        int result;
        const char* stored;
    } cases[] = {
        {"nas.example.lan", 1, "nas"}, {"nas", 1, "nas"}, {".lan", 0, ""}, {"", 0, ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(sethostname(c.set, std::strlen(c.set)), 0);
        // Filled beforehand, so the empty results must have been written by the call.
        char buf[64] = "junk";
        EXPECT_EQ(KIVOLnxGetHostname(buf), c.result) << c.set;
        EXPECT_STREQ(buf, c.stored) << c.set;
    }
    // Linux allows 64 characters in a host name, which with the terminator need 65 bytes. The call
    // must fail rather than hand back a cut name.
    const std::string longName(64, 'h');
    ASSERT_EQ(sethostname(longName.c_str(), longName.size()), 0);
    char buf[64];
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVOLnxGetHostname(buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_KILL_FAILED);
    EXPECT_EQ(KIVOLnxGetHostname(nullptr), -1);
}

TEST(Addresses, IsIPAddrAndSepIP)
{
    const struct {
        const char* text;
        int parts;  // KIVONetSepIP
        // Four parts are not enough: the rows refuse a first part of 0, 127 or 224 and a part
        // outside 0 to 255. 4294967297 is 2 to the 32nd plus 1, which would pass as 1 if it
        // wrapped.
        int usable; // KIVONetIsIPAddr
    } cases[] = {
        {"192.168.1.10", 4, 1}, {"127.0.0.1", 4, 0},   {"224.0.0.1", 4, 0},  {"0.1.2.3", 4, 0},
        {"1.2.3", 2, 0},        {"1.2.3.4x", 3, 0},    {"10.0.0.256", 4, 0}, {"0x0a.0.0.1", 4, 1},
        {"010.0.0.1", 4, 1},    {"223.255.255.255", 4, 1}, {"1.2.3.-1", 4, 0}, {"1..2.3", 1, 0},
        {"1.2.3.", 3, 0},       {"1.2.3.4.5", 3, 0},   {"", 0, 0},           {"a.b.c.d", 0, 0},
        {"1.2.3.4294967297", 4, 0}, {"1.2.3.4                                  x", 3, 0},
    };
    for (const auto& c : cases) {
        int v[4] = {};
        EXPECT_EQ(KIVONetSepIP(c.text, v), c.parts) << c.text;
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVONetIsIPAddr(c.text), c.usable) << c.text;
        // The error code is checked only for refused texts, where the call must have set one after
        // the reset above.
        if (!c.usable) {
            EXPECT_NE(KVLIBCErrGet(), 0) << c.text;
        }
    }
    int v[4] = {};
    // Parts follow C number notation: 0x7f is 127 and the leading zero makes 010 octal, hence 8.
    ASSERT_EQ(KIVONetSepIP("0x7f.010.3.4", v), 4);
    EXPECT_EQ(v[0], 127);
    EXPECT_EQ(v[1], 8);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(KIVONetIsIPAddr(nullptr), 0);
}
