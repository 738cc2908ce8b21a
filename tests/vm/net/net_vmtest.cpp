// Bonds and VLANs of the VM's own kernel: bond0 (802.3ad), bond1
// (active-backup) and bond2 (balance-alb) of veth ports whose peers live in
// another namespace, and the VLAN eth2.10 on eth2. What the listing views,
// the bond reads and the card of a bonded device make of them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

using namespace kivo::test;

namespace {

std::string Sysfs(const std::string& path)
{
    std::string s = ReadFile("/sys/class/net/" + path);
    return s.substr(0, s.find('\n'));
}

std::vector<std::string> Names(int type)
{
    KIVONETIFINFO list[KIVO_NET_MAX_IF];
    const int n = KVLIBNetGetInterfaceInfo(list, KIVO_NET_MAX_IF, type);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(list[i].szName);
    return out;
}

// A port whose peer is up in the namespace "far", so it has carrier.
void Port(const std::string& name)
{
    MustRun("ip link add " + name + " type veth peer name p" + name + " && ip link set p" + name +
         " netns far && ip -n far link set p" + name + " up");
}

void Bond(const std::string& bond, const std::string& mode, const std::string& a, const std::string& b)
{
    Port(a);
    Port(b);
    // The driver makes a bond0 of its own when it loads.
    kivo::test::Run("ip link del " + bond + " 2>/dev/null");
    MustRun("ip link add " + bond + " type bond mode " + mode + " miimon 100 && ip link set " + a +
         " master " + bond + " && ip link set " + b + " master " + bond + " && ip link set " + bond + " up");
}

}  // namespace

class NetVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::mkdir("/run", 0755);
        MustRun("ip link set lo up && ip netns add far");
        Bond("bond0", "802.3ad", "eth0", "eth1");
        Port("eth2");
        MustRun("ip link set eth2 up && ip link add link eth2 name eth2.10 type vlan id 10 && "
             "ip link set eth2.10 up");
        Bond("bond1", "active-backup", "eth3", "eth4");
        Bond("bond2", "balance-alb", "eth5", "eth6");
    }
};

TEST_F(NetVm, ViewsOfBondsSlavesAndVlans)
{
    ASSERT_EQ(KVLIBCModuleIsLoad("8021q"), 1);
    // Physical: ports and slaves; no bond masters, no VLAN devices.
    EXPECT_EQ(Names(1), (std::vector<std::string>{"eth0", "eth1", "eth2", "eth3", "eth4", "eth5", "eth6"}));
    // Logical: bonds and VLANs; no slaves, and eth2 is seen through eth2.10.
    EXPECT_EQ(Names(2), (std::vector<std::string>{"bond0", "bond1", "bond2", "eth2.10"}));
    EXPECT_EQ(Names(3), (std::vector<std::string>{"bond0", "bond1", "bond2", "eth0", "eth1", "eth2",
                                                  "eth2.10", "eth3", "eth4", "eth5", "eth6"}));
    EXPECT_EQ(KIVONetIsDevTypeMatch("eth2.10", 1), 0);
    EXPECT_EQ(KIVONetIsDevTypeMatch("eth2.10", 2), 1);
    EXPECT_EQ(KIVONetIsDevTypeMatch("eth0", 2), 0);
    EXPECT_EQ(KIVONetIsBonding(), 0);
}

TEST_F(NetVm, BondReadsFromTheDriver)
{
    const struct {
        const char* bond;
        int mode;
        std::vector<std::string> slaves;
    } cases[] = {
        {"bond0", 1, {"eth0", "eth1"}},
        {"bond1", 3, {"eth3", "eth4"}},
        {"bond2", 2, {"eth5", "eth6"}},
    };
    for (const auto& c : cases) {
        KIVOLINKAGGRINFO info;
        ASSERT_EQ(KIVONetLinkAggrGet(c.bond, &info), 0) << c.bond;
        EXPECT_EQ(info.mode, c.mode) << c.bond;
        EXPECT_EQ(std::vector<std::string>(info.slaves, info.slaves + info.slaveCount), c.slaves) << c.bond;
        // The veth peers speak no LACP: no partner.
        EXPECT_EQ(info.noPartner, c.mode == 1 ? 1 : 0) << c.bond;
    }
    // What the driver reports is what the record says: nothing to do.
    InstallFake("/etc/rc.network", "echo \"$@\" >> /tmp/fake.rc.network.args");
    KIVOLINKAGGRINFO same{};
    std::strcpy(same.szName, "bond1");
    same.mode = 3;
    same.slaveCount = 2;
    std::strcpy(same.slaves[0], "eth4");
    std::strcpy(same.slaves[1], "eth3");
    EXPECT_EQ(KIVONetLinkAggrSet(&same), 0);
    EXPECT_TRUE(ReadFakeArgs("rc.network").empty());
}

TEST_F(NetVm, CardOfABondedDevice)
{
    MustRun("ip link del bond1 && ip link del bond2 && ip link del eth2.10 && ip link del eth2");
    for (const char* p : {"eth3", "eth4", "eth5", "eth6"})
        kivo::test::Run(std::string("ip link del ") + p + " 2>/dev/null");
    ASSERT_EQ(Names(2), std::vector<std::string>{"bond0"});
    EXPECT_EQ(KIVONetIsBonding(), 1);

    WriteFile("/etc/sysconfig/network-scripts/ifcfg-bond0",
              "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.0.2.30\nNETMASK=255.255.255.0\nONBOOT=yes\n");
    KIVONETINFO card;
    ASSERT_EQ(KIVONetGetCard1(0, nullptr, &card), 1);
    EXPECT_STREQ(card.szName, "bond0");
    EXPECT_EQ(card.mode, 1);
    EXPECT_STREQ(card.szAddr, "192.0.2.30");
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", card.MAC[0], card.MAC[1],
                  card.MAC[2], card.MAC[3], card.MAC[4], card.MAC[5]);
    EXPECT_EQ(mac, Sysfs("bond0/address"));
    EXPECT_EQ(card.linkUp, Sysfs("bond0/operstate") == "up" ? 1 : 0);
}
