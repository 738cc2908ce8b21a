// Bonds of ports. This kernel has no bonding driver, so the kernel's view of
// bond0 comes from fixture files: the root's /sys/class/net/bond0/bonding and
// /proc/net/bonding/bond0 (a tmpfs over this process's /proc/net). The
// network script is a fake that records its arguments, a "net" plug-in records
// what it is told; /bin/cp is the real one.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_net.h"
#include "kvlib_error.h"

using namespace kivo::test;

namespace {

const std::string kDir = "/etc/sysconfig/network-scripts/";

std::string Ifcfg(const std::string& name)
{
    return kDir + "ifcfg-" + name;
}

// The file's lines in sorted order: appended keys follow the hash's order.
std::vector<std::string> Lines(const std::string& path)
{
    // Repeated lines are kept, so a key written twice makes the comparison fail.
    std::vector<std::string> out;
    std::istringstream in(ReadFile(path));
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
}

// Lets a test list the expected lines in a readable order and still match what Lines returns.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Replaces the kernel's whole view of bond0. A null pointer leaves that file out, while an empty
// string makes an empty file; the library answers ERR_OPEN_FAILED to a missing mode file and
// ERR_READ_FAILED to an empty one.
void KernelBond(const char* slaves, const char* mode, const char* report = nullptr)
{
    RemoveAll("/sys/class/net/bond0");
    RemoveAll("/proc/net/bonding/bond0");
    if (slaves)
        WriteFile("/sys/class/net/bond0/bonding/slaves", slaves);
    if (mode)
        WriteFile("/sys/class/net/bond0/bonding/mode", mode);
    if (report)
        WriteFile("/proc/net/bonding/bond0", report);
}

// With null the partner line is left out altogether, which differs from a line with an empty
// address; both count as no partner.
std::string Report(const char* partner)
{
    std::string r = "Ethernet Channel Bonding Driver: v5.10\n\nBonding Mode: IEEE 802.3ad Dynamic link aggregation\n"
                    "802.3ad info\nLACP rate: fast\n";
    if (partner)
        r += std::string("\tPartner Mac Address: ") + partner + "\n";
    return r + "\nSlave Interface: eth0\n";
}

// Builds a request with the ports in the order given. The modes are 1 for 802.3ad, 2 for
// balance-alb, 3 for active-backup and 0 for no bond. Names are copied unchecked, so they must fit
// their fields.
KIVOLINKAGGRINFO Wanted(const char* name, int mode, std::vector<const char*> slaves)
{
    KIVOLINKAGGRINFO w;
    std::memset(&w, 0, sizeof w);
    std::strcpy(w.szName, name);
    w.mode = mode;
    w.slaveCount = static_cast<int>(slaves.size());
    for (size_t i = 0; i < slaves.size(); ++i)
        std::strcpy(w.slaves[i], slaves[i]);
    return w;
}

std::vector<std::string> ScriptRuns()
{
    return ReadFakeArgs("rc.network");
}

// What the "net" plug-ins were told, one line per phase.
std::vector<std::string> PluginRuns()
{
    return ReadFakeArgs("net.plugin");
}

// The files differ on purpose: eth0 has a static address, eth1 uses dhcp and eth2 has no ONBOOT
// line. A bond's file thus shows which port its settings came from.
const char* kEth0 = "DEVICE=eth0\nBOOTPROTO=static\nONBOOT=yes\nIPADDR=192.0.2.10\nNETMASK=255.255.255.0\n";
const char* kEth1 = "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n";
const char* kEth2 = "DEVICE=eth2\nBOOTPROTO=static\nIPADDR=198.51.100.2\n";

}  // namespace

// Each test starts with three plain ports, no bond in the kernel's view and empty records of the
// script and the plug-in. Settings files are the real output of the library; only the kernel's
// side and the programs it runs are stood in for.
class Bond : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // /proc/net is a link to the reading process's own net folder, so the path KernelBond
        // writes to ends up in this tmpfs. A child process has a folder of its own and does not
        // see these files.
        const std::string net = "/proc/" + std::to_string(getpid()) + "/net";
        ASSERT_EQ(mount("bondfix", net.c_str(), "tmpfs", 0, "mode=0755"), 0);
    }
    void SetUp() override
    {
        // A file left immutable by a test that stopped early could not be removed by the next
        // line. The errors are dropped because the folder may not exist yet.
        kivo::test::Run("chattr -i " + kDir + "* 2>/dev/null");
        RemoveAll("/etc/sysconfig");
        RemoveAll("/tmp/fake.rc.network.args");
        InstallFake("/etc/rc.network", "echo \"$@\" >> /tmp/fake.rc.network.args");
        RemoveAll("/tmp/fake.net.plugin.args");
        // The version question is answered and not recorded. Other calls leave one line: the
        // phase, the old interface names after O=, the new ones after I= and the result after R=.
        // A name that is not set leaves nothing after its comma.
        InstallFake("/usr/libexec/net/ifname_change/record",
                    "[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\n"
                    "echo \"$1 O=$ORIGIN_IFNAME_NUM:$ORIGIN_IFNAME_1,$ORIGIN_IFNAME_2 "
                    "I=$IFNAME_NUM:$IFNAME_1,$IFNAME_2 R=$RESULT\" >> /tmp/fake.net.plugin.args");
        WriteFile(Ifcfg("eth0"), kEth0);
        WriteFile(Ifcfg("eth1"), kEth1);
        WriteFile(Ifcfg("eth2"), kEth2);
        KernelBond(nullptr, nullptr);
        // Emptied so that a message found later comes from this test.
        ClearSyslog();
    }
    void TearDown() override { kivo::test::Run("chattr -i " + kDir + "* 2>/dev/null"); }
};

TEST_F(Bond, ReadsSlavesModeAndPartner)
{
    // 33 names, one more than a bond can hold.
    const std::string many = [] {
        std::string s;
        for (int i = 0; i < 33; ++i)
            s += "eth" + std::to_string(i) + " ";
        return s + "\n";
    }();
    // result and code are apart because a read can succeed and still leave an error code: without
    // the report file an 802.3ad bond is returned with noPartner 1 and ERR_NET_NO_SUCH_INTERFACE.
    // Only mode 802.3ad looks for a partner; in the other modes noPartner stays 0.
    const struct {
        const char* slaves;
        const char* mode;
        std::string report;  // "-" for no report file
        int result, code, bondMode, noPartner;
        std::vector<std::string> names;
    } cases[] = {
        {"eth1 eth0\n", "802.3ad 4\n", Report("00:11:22:33:44:55"), 0, 0, 1, 0, {"eth0", "eth1"}},
        {"eth0 eth1\n", "802.3ad 4\n", Report("00:00:00:00:00:00"), 0, 0, 1, 1, {"eth0", "eth1"}},
        {"eth0 eth1\n", "802.3ad 4\n", Report(nullptr), 0, 0, 1, 1, {"eth0", "eth1"}},
        {"eth0 eth1\n", "802.3ad 4\n", Report("  \r"), 0, 0, 1, 1, {"eth0", "eth1"}},
        {"eth0 eth1\n", "802.3ad 4\n", "-", 0, ERR_NET_NO_SUCH_INTERFACE, 1, 1, {"eth0", "eth1"}},
        {"eth2\teth0  eth1\n", "balance-alb 6\n", "-", 0, 0, 2, 0, {"eth0", "eth1", "eth2"}},
        {"eth0 eth1", "active-backup 1\n", "-", 0, 0, 3, 0, {"eth0", "eth1"}},
        {"eth0 eth1\n", "balance-rr 0\n", "-", 0, 0, 0, 0, {"eth0", "eth1"}},
        {"\n", "802.3ad 4\n", "-", 0, 0, 0, 0, {}},
        {"", "802.3ad 4\n", "-", 0, ERR_READ_FAILED, 0, 0, {}},
        {"eth0 eth0\n", "802.3ad 4\n", "-", -1, ERR_NET_SLAVE_EXISTS, 0, 0, {"eth0"}},
        {many.c_str(), "802.3ad 4\n", "-", -1, ERR_NET_TOO_MANY_SLAVES, 0, 0, {}},
        {"eth0 eth1\n", nullptr, "-", -1, ERR_OPEN_FAILED, 0, 0, {"eth0", "eth1"}},
        {"eth0 eth1\n", "", "-", -1, ERR_READ_FAILED, 0, 0, {"eth0", "eth1"}},
    };
    for (const auto& c : cases) {
        KernelBond(c.slaves, c.mode, c.report == "-" ? nullptr : c.report.c_str());
        KVLIBCErrSet(0, nullptr, 0);
        KIVOLINKAGGRINFO info;
        // Filled with a pattern so that a field the call does not set cannot pass as a zero.
        std::memset(&info, 0x5A, sizeof info);
        const std::string what = std::string(c.slaves) + "|" + (c.mode ? c.mode : "no mode file");
        EXPECT_EQ(KIVONetLinkAggrGet("bond0", &info), c.result) << what;
        EXPECT_EQ(KVLIBCErrGet(), c.code) << what;
        EXPECT_STREQ(info.szName, "bond0") << what;
        if (c.result != 0 || c.names.size() > 32)
            continue;
        EXPECT_EQ(info.mode, c.bondMode) << what;
        EXPECT_EQ(info.noPartner, c.noPartner) << what;
        std::vector<std::string> names(info.slaves, info.slaves + info.slaveCount);
        // The names come out sorted, whatever order the kernel lists them in. For mode 0 they are
        // not compared.
        if (c.bondMode) {
            EXPECT_EQ(names, c.names) << what;
        }
    }
    // No slaves file means there is no bond, which is a valid answer: result 0 and mode 0. A
    // slaves file without a mode file is a failure instead, as in the table.
    KernelBond(nullptr, nullptr);
    KIVOLINKAGGRINFO info;
    EXPECT_EQ(KIVONetLinkAggrGet("bond0", &info), 0);
    EXPECT_EQ(info.mode, 0);
    EXPECT_EQ(KIVONetLinkAggrGet(nullptr, &info), -1);
    // The name becomes part of a path, and this one would lead out of the folder of interfaces.
    EXPECT_EQ(KIVONetLinkAggrGet("../eth0", &info), -1);
    // A bonding mode outside the three known ones is no failure: it reads as 0 and leaves a log
    // line, without the line break the kernel's file ends in.
    KernelBond("eth0 eth1\n", "balance-rr 0\n");
    EXPECT_EQ(KIVONetLinkAggrGet("bond0", &info), 0);
    EXPECT_TRUE(SyslogContains("Non-supported bonding mode [balance-rr 0]"));
}

TEST_F(Bond, SlaveAddKeepsNamesSortedAndRefusesDuplicatesAndA33rd)
{
    KIVOLINKAGGRINFO info = Wanted("bond0", 1, {});
    // Added out of order, so that the sorted result comes from the insertion itself.
    for (const char* port : {"eth3", "eth1", "eth2"})
        ASSERT_EQ(KIVONetLinkAggrOptSlaveAdd(&info, port), 0);
    EXPECT_EQ(std::vector<std::string>(info.slaves, info.slaves + 3),
              (std::vector<std::string>{"eth1", "eth2", "eth3"}));
    EXPECT_EQ(KIVONetLinkAggrOptSlaveAdd(&info, "eth2"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NET_SLAVE_EXISTS);
    // 29 more names on top of the three fill the 32 places.
    for (int i = 3; i < 32; ++i)
        ASSERT_EQ(KIVONetLinkAggrOptSlaveAdd(&info, ("p" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(KIVONetLinkAggrOptSlaveAdd(&info, "eth9"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NET_TOO_MANY_SLAVES);
    EXPECT_EQ(info.slaveCount, 32);
    // The list is already full, yet the code is that of a bad name: the name is checked before the
    // space.
    EXPECT_EQ(KIVONetLinkAggrOptSlaveAdd(&info, "a/b"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Bond, CreateEnslavesThePortsAndGivesTheBondTheFirstPortsAddress)
{
    // eth1 is listed first, so the bond takes its dhcp. The primary port is a separate choice and
    // comes out as eth0, the first by name.
    KIVOLINKAGGRINFO w = Wanted("bond0", 3, {"eth1", "eth0"});
    ASSERT_EQ(KIVONetLinkAggrSet(&w), 0);
    // The old network is stopped before the files change and started after, with the ports in the
    // caller's order.
    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{"stop bond0 eth1 eth0", "start bond0 eth1 eth0"}));
    // Two interfaces become one, so the second new name is empty and a comma is left at the end.
    EXPECT_EQ(PluginRuns(), (std::vector<std::string>{"--pre O=2:eth1,eth0 I=1:bond0, R=0",
                                                      "--post O=2:eth1,eth0 I=1:bond0, R=0"}));
    // The bond's file comes from its first port as listed.
    EXPECT_EQ(Lines(Ifcfg("bond0")),
              Sorted({"DEVICE=bond0", "BOOTPROTO=dhcp", "ONBOOT=yes", "USERCTL=no",
                      "BONDING_OPTS=\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\""}));
    // A port in a bond has no address of its own: IPADDR and NETMASK are gone and BOOTPROTO is
    // none. ONBOOT is kept from the file as it was.
    EXPECT_EQ(Lines(Ifcfg("eth0")), Sorted({"DEVICE=eth0", "BOOTPROTO=none", "ONBOOT=yes",
                                            "USERCTL=no", "MASTER=bond0", "SLAVE=yes"}));
    EXPECT_EQ(Lines(Ifcfg("eth1")), Sorted({"DEVICE=eth1", "BOOTPROTO=none", "ONBOOT=yes",
                                            "USERCTL=no", "MASTER=bond0", "SLAVE=yes"}));
    // The backups serve only to undo a failure and are removed once the bond is made.
    EXPECT_FALSE(FileExists(Ifcfg("eth0") + ".saved"));
    EXPECT_FALSE(FileExists(Ifcfg("eth1") + ".saved"));
    EXPECT_EQ(ReadFile(Ifcfg("eth2")), kEth2);

    RemoveAll("/tmp/fake.rc.network.args");
    w = Wanted("bond0", 1, {"eth0", "eth2"});
    // The first bond took the address out of this file. It is put back so that eth0, listed first
    // this time, has a static address to hand on in place of the dhcp now in the bond's file.
    WriteFile(Ifcfg("eth0"), kEth0);
    ASSERT_EQ(KIVONetLinkAggrSet(&w), 0);
    EXPECT_EQ(Lines(Ifcfg("bond0")),
              Sorted({"DEVICE=bond0", "BOOTPROTO=static", "ONBOOT=yes", "USERCTL=no",
                      "IPADDR=192.0.2.10", "NETMASK=255.255.255.0",
                      "BONDING_OPTS=\"mode=4 use_carrier=0 miimon=100 updelay=100 lacp_rate=fast\""}));
}

TEST_F(Bond, SameBondRunsNothing)
{
    // The kernel's view already holds the wanted bond, so the network must not be interrupted for
    // it.
    KernelBond("eth1 eth0\n", "802.3ad 4\n", Report(nullptr).c_str());
    // Another slave order, no partner flag and bytes after the names: the same bond.
    KIVOLINKAGGRINFO w = Wanted("bond0", 1, {"eth1", "eth0"});
    // "eth1" and its closing zero take bytes 0 to 4. The rest is filled up to the last byte, which
    // stays zero, so a comparison of the whole field would see a difference where the names have
    // none.
    std::memset(w.slaves[0] + 5, 'x', sizeof w.slaves[0] - 6);
    // The kernel's side reads as 1, since its report names no partner.
    w.noPartner = 0;
    ASSERT_EQ(KIVONetLinkAggrSet(&w), 0);
    EXPECT_TRUE(ScriptRuns().empty());
    EXPECT_TRUE(PluginRuns().empty());
    EXPECT_FALSE(FileExists(Ifcfg("bond0")));
    EXPECT_EQ(ReadFile(Ifcfg("eth0")), kEth0);
}

TEST_F(Bond, ChangeRewritesTheBondWithTheNewMode)
{
    KernelBond("eth0 eth1\n", "balance-alb 6\n");
    WriteFile(Ifcfg("bond0"), "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.0.2.20\nNETMASK=255.255.255.0\n"
                              "ONBOOT=yes\nUSERCTL=no\nBONDING_OPTS=\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"\n");
    WriteFile(Ifcfg("eth0"), "DEVICE=eth0\nBOOTPROTO=none\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n");
    WriteFile(Ifcfg("eth1"), "DEVICE=eth1\nBOOTPROTO=none\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n");
    KIVOLINKAGGRINFO w = Wanted("bond0", 3, {"eth0", "eth1"});
    ASSERT_EQ(KIVONetLinkAggrSet(&w), 0);
    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{"stop bond0 eth0 eth1", "start bond0 eth0 eth1"}));
    // No interface was renamed.
    EXPECT_TRUE(PluginRuns().empty());
    // The address is kept from the bond's own file, as the ports no longer have one. Just the
    // options line is new: another mode, and primary= which active-backup adds.
    EXPECT_EQ(Lines(Ifcfg("bond0")),
              Sorted({"DEVICE=bond0", "BOOTPROTO=static", "IPADDR=192.0.2.20", "NETMASK=255.255.255.0",
                      "ONBOOT=yes", "USERCTL=no",
                      "BONDING_OPTS=\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\""}));
    EXPECT_EQ(Lines(Ifcfg("eth1")), Sorted({"DEVICE=eth1", "BOOTPROTO=none", "USERCTL=no",
                                            "MASTER=bond0", "SLAVE=yes"}));
}

TEST_F(Bond, DissolveGivesTheFirstPortTheBondsAddress)
{
    KernelBond("eth1 eth0\n", "active-backup 1\n");
    WriteFile(Ifcfg("bond0"), "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.0.2.20\nNETMASK=255.255.255.0\n"
                              "ONBOOT=yes\nUSERCTL=no\nBONDING_OPTS=\"mode=active-backup\"\n");
    const char* enslaved1 = "DEVICE=eth1\nBOOTPROTO=none\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n";
    WriteFile(Ifcfg("eth0"), "DEVICE=eth0\nBOOTPROTO=none\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n");
    WriteFile(Ifcfg("eth1"), enslaved1);
    KIVOLINKAGGRINFO w = Wanted("bond0", 0, {});
    ASSERT_EQ(KIVONetLinkAggrSet(&w), 0);
    // The request came with no ports. They were read from the kernel's view and filled in, sorted,
    // so eth0 is the first port although the kernel lists eth1 first.
    EXPECT_EQ(w.slaveCount, 2);
    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{"stop bond0 eth0 eth1", "start bond0 eth0 eth1"}));
    EXPECT_EQ(PluginRuns(), (std::vector<std::string>{"--pre O=1:bond0, I=2:eth0,eth1 R=0",
                                                      "--post O=1:bond0, I=2:eth0,eth1 R=0"}));
    EXPECT_FALSE(FileExists(Ifcfg("bond0")));
    // The bond's address settings move over, while the lines that belong to a bond or its ports
    // (BONDING_OPTS, USERCTL, MASTER, SLAVE) do not.
    EXPECT_EQ(Lines(Ifcfg("eth0")), Sorted({"DEVICE=eth0", "BOOTPROTO=static", "IPADDR=192.0.2.20",
                                            "NETMASK=255.255.255.0", "ONBOOT=yes"}));
    // One port alone can take the address; the others fall back to dhcp.
    EXPECT_EQ(Lines(Ifcfg("eth1")), Sorted({"DEVICE=eth1", "BOOTPROTO=dhcp"}));
    // The backups stay after a dissolve.
    EXPECT_EQ(ReadFile(Ifcfg("eth1") + ".saved"), enslaved1);

    RemoveAll("/tmp/fake.rc.network.args");
    // With no bond in the kernel's view there is nothing to dissolve: success, and no restart.
    KernelBond(nullptr, nullptr);
    w = Wanted("bond0", 0, {});
    EXPECT_EQ(KIVONetLinkAggrSet(&w), 0);
    EXPECT_TRUE(ScriptRuns().empty());
}

TEST_F(Bond, OneSlaveIsRefusedAfterTheNetworkWasRestarted)
{
    // A bond needs two ports. The count is refused only while the files are being set up, after
    // the stop, so the start must still follow to bring the network back.
    KIVOLINKAGGRINFO w = Wanted("bond0", 2, {"eth0"});
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVONetLinkAggrSet(&w), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{"stop bond0 eth0", "start bond0 eth0"}));
    // The plug-in hears of the failure in the second phase: R is 0 before the change and -1 after
    // it.
    EXPECT_EQ(PluginRuns(), (std::vector<std::string>{"--pre O=1:eth0, I=1:bond0, R=0",
                                                      "--post O=1:eth0, I=1:bond0, R=-1"}));
    EXPECT_FALSE(FileExists(Ifcfg("bond0")));
    EXPECT_EQ(ReadFile(Ifcfg("eth0")), kEth0);
}

TEST_F(Bond, FailureAtTheSecondSlaveRestoresThePortsOfThisCallOnly)
{
    // A backup an earlier dissolve left behind must not come back.
    WriteFile(Ifcfg("eth2") + ".saved", "DEVICE=eth2\nSTALE=yes\n");
    // The immutable flag stops even root from writing. Ports are handled in order, so eth0 has
    // been changed by then and eth2 has not been reached.
    ASSERT_EQ(kivo::test::Run("chattr +i " + Ifcfg("eth1")), 0);
    KIVOLINKAGGRINFO w = Wanted("bond0", 3, {"eth0", "eth1", "eth2"});
    EXPECT_EQ(KIVONetLinkAggrSet(&w), -1);
    // Both the stop and the start: a failure does not leave the network down.
    EXPECT_EQ(ScriptRuns().size(), 2u);
    // eth0 comes back from the backup made in this call, which is then removed. The old backup of
    // eth2 would have brought in STALE=yes had it been used.
    EXPECT_EQ(ReadFile(Ifcfg("eth0")), kEth0);
    EXPECT_EQ(ReadFile(Ifcfg("eth1")), kEth1);
    EXPECT_EQ(ReadFile(Ifcfg("eth2")), kEth2);
    EXPECT_FALSE(FileExists(Ifcfg("eth0") + ".saved"));
    EXPECT_FALSE(FileExists(Ifcfg("bond0")));
}

TEST_F(Bond, FailedDissolveKeepsThePortFiles)
{
    // No bond file to hand its address to the first port.
    const char* enslaved = "DEVICE=eth0\nBOOTPROTO=none\nMASTER=bond0\nSLAVE=yes\n";
    WriteFile(Ifcfg("eth0"), enslaved);
    KIVOLINKAGGRINFO w = Wanted("bond0", 3, {"eth0", "eth1"});
    KVLIBCErrSet(0, nullptr, 0);
    // Called directly, without the script around it. The first port needs the bond's file for its
    // address; without it the call fails before either port file is rewritten, so eth0 stays in
    // the bond.
    EXPECT_EQ(KIVONetLinkAggrConfDel(&w), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SYSTEM_CALL);
    EXPECT_EQ(ReadFile(Ifcfg("eth0")), enslaved);
    EXPECT_EQ(ReadFile(Ifcfg("eth1")), kEth1);
}

TEST_F(Bond, NamesThatAreNoInterfaceNamesChangeNothing)
{
    // Names end up in file paths, in lines of settings and on the script's command line, so a
    // semicolon, a slash, a blank or an empty name is refused. The last two rows have modes just
    // outside 0 to 3.
    const std::vector<KIVOLINKAGGRINFO> bad = {
        Wanted("bond0;reboot", 1, {"eth0", "eth1"}), Wanted("bond0", 1, {"eth0", "../../x"}),
        Wanted("bond0", 1, {"eth0", "eth1 MASTER"}), Wanted("", 1, {"eth0", "eth1"}),
        Wanted("bond0", 4, {"eth0", "eth1"}),        Wanted("bond0", -1, {"eth0", "eth1"}),
    };
    for (KIVOLINKAGGRINFO w : bad) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVONetLinkAggrSet(&w), -1) << w.szName;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << w.szName;
    }
    KIVOLINKAGGRINFO w = Wanted("bond0", 1, {"eth0", "eth1"});
    // One more than the array holds; the count is checked before the names are read.
    w.slaveCount = 33;
    EXPECT_EQ(KIVONetLinkAggrSet(&w), -1);
    EXPECT_EQ(KIVONetLinkAggrSet(nullptr), -1);
    EXPECT_EQ(KIVONetLinkAggrConfSetSlave("eth0", 1, nullptr), -1);
    // The line break would add a line of its own, an address, to the port's file.
    EXPECT_EQ(KIVONetLinkAggrConfSetSlave("eth0", 1, "bond0\nIPADDR=1.2.3.4"), -1);
    // These requests are refused before the network is stopped, unlike the bond with a single port
    // above.
    EXPECT_TRUE(ScriptRuns().empty());
    EXPECT_EQ(ReadFile(Ifcfg("eth0")), kEth0);
    EXPECT_EQ(ReadFile(Ifcfg("eth1")), kEth1);
    EXPECT_FALSE(FileExists(Ifcfg("bond0")));
}
