// Network, firewall and remote-access steps over an older build's files. The
// program has a network namespace of its own, in which "bond0" is a veth
// port (this kernel has no bonding driver): alone it is what a bonded device
// lists; with its peer up the device has two ports. The kernel's bond view
// comes from fixture files under the root's /sys.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bond_namespace.h"
#include "devroot.h"
#include "services_fixture.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// Drives the MTU, bond, telnet, SNMP and firewall steps mostly from tables. A StepCase holds a
// name, the files before, the files after, the expected result and texts the syslog must contain;
// a file without text means that the path must not exist. Most cases run twice, because a step may
// meet its own output on a later walk. Interface state is shared by the whole program, so a test
// that depends on it sets it with Bonded() first, and failure cases make a file immutable before
// the step runs.
const char* kNetStepsInfo = "/etc/kivoinfo.conf";

StepFile Info(const std::string& lines)
{
    return {kNetStepsInfo, lines};
}

// True leaves bond0 alone, as on a bonded device; false gives the device two ports. The state
// lasts until the next call, also across tests.
void Bonded(bool yes)
{
    BondNamespace(yes);
}

// The suite starts as a bonded device. TearDown() takes the immutable flag off again even when a
// test stopped halfway, since later tests could not write these files otherwise. Its errors are
// ignored because the firewall folder may be missing or empty.
class NetSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BondNamespace(true); }
    void TearDown() override { kivo::test::Run("chattr -i /etc/kivoinfo.conf /etc/firewall/* 2>/dev/null"); }
};

}  // namespace

TEST_F(NetSteps, MTUKeyMovesToTheFirstPortsKey)
{
    // The value moves to eth0_mtu and MTUValue disappears. An existing eth0_mtu is overwritten
    // where it stands, so 1500 becomes 9000 and the order of the other lines is kept. An empty
    // MTUValue must not create or clear the new key.
    const StepCase cases[] = {
        {"9000 moves", {Info("hostname=\"nas\"\nMTUValue=\"9000\"\n")}, {Info("hostname=\"nas\"\neth0_mtu=\"9000\"\n")}, 0,
         {"updater_lib:", "UpdateMTUKey, err=0"}},
        {"an existing key takes the value in its place",
         {Info("eth0_mtu=\"1500\"\nMTUValue=\"9000\"\nx=\"1\"\n")}, {Info("eth0_mtu=\"9000\"\nx=\"1\"\n")}, 0},
        {"an empty value is only removed", {Info("MTUValue=\"\"\nx=\"1\"\n")}, {Info("x=\"1\"\n")}, 0},
        {"no old key", {Info("x=\"1\"\n")}, {Info("x=\"1\"\n")}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateMTUKey, c);
}

TEST_F(NetSteps, MTUKeyStaysWhenTheNewKeyCannotBeWritten)
{
    // The file is laid before it becomes immutable, and the case below has an empty list of files
    // before: laying it again would fail on the flag.
    LayFiles({Info("MTUValue=\"9000\"\n")});
    MustRun("chattr +i /etc/kivoinfo.conf");
    // The old key must survive a failed write, or the 9000 would be lost. The expected log text
    // stops at "[0x" so that the error number behind it is not compared.
    RunStepCase(UpdateMTUKey, {"settings not writable", {}, {Info("MTUValue=\"9000\"\n")}, -1,
                               {"Failed to update MTUValue in /etc/kivoinfo.conf.[0x", "UpdateMTUKey, err=-1"}});
}

TEST_F(NetSteps, BondMTUKeyOnlyForABondAlone)
{
    struct Case {
        bool bonded;
        StepCase c;
    };
    // Only a device with bond0 alone copies the value, and eth0_mtu stays beside the copy. An
    // empty bond0_mtu is filled in its place with 4000, while a set one, 1500, wins over eth0's
    // 9000. With two ports the same settings stay as they are.
    const Case cases[] = {
        {true, {"bond0 alone takes eth0's MTU", {Info("eth0_mtu=\"9000\"\n")},
                {Info("eth0_mtu=\"9000\"\nbond0_mtu=\"9000\"\n")}, 0, {"UpgradeBondMTUKey, err=0"}}},
        {true, {"an empty bond0_mtu counts as absent", {Info("bond0_mtu=\"\"\neth0_mtu=\"4000\"\n")},
                {Info("bond0_mtu=\"4000\"\neth0_mtu=\"4000\"\n")}, 0}},
        {true, {"bond0_mtu already set", {Info("bond0_mtu=\"1500\"\neth0_mtu=\"9000\"\n")},
                {Info("bond0_mtu=\"1500\"\neth0_mtu=\"9000\"\n")}, 0}},
        {true, {"no eth0_mtu", {Info("x=\"1\"\n")}, {Info("x=\"1\"\n")}, 0}},
        {false, {"two ports, no bond", {Info("eth0_mtu=\"9000\"\n")}, {Info("eth0_mtu=\"9000\"\n")}, 0}},
    };
    for (const Case& c : cases) {
        // The port state has to be set before each case, as the step chooses by the interfaces it
        // finds.
        Bonded(c.bonded);
        RunStepCaseTwice(UpgradeBondMTUKey, c.c);
    }
    // The last case of the table left two ports. In that state the step would have nothing to
    // write and would return 0 instead of the expected -1.
    Bonded(true);
    LayFiles({Info("eth0_mtu=\"9000\"\n")});
    MustRun("chattr +i /etc/kivoinfo.conf");
    RunStepCase(UpgradeBondMTUKey, {"settings not writable", {}, {Info("eth0_mtu=\"9000\"\n")}, -1,
                                    {"Failed to update [bond0_mtu] in /etc/kivoinfo.conf.", "UpgradeBondMTUKey, err=-1"}});
}

namespace {

const std::string kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-";

// Builds the kernel's view of bond0 with the ports eth0 and eth1 and the given mode text, for
// example "balance-alb 6". NULL leaves no bond0 folder at all. The old folder is removed first so
// that no earlier mode survives.
void KernelBond(const char* mode)
{
    RemoveAll("/sys/class/net/bond0");
    if (mode) {
        WriteFile("/sys/class/net/bond0/bonding/slaves", "eth0 eth1\n");
        WriteFile("/sys/class/net/bond0/bonding/mode", mode);
    }
}

}  // namespace

TEST_F(NetSteps, AdaptiveLoadBalancingBecomesActiveBackup)
{
    // The script only notes its arguments, one line per call, so the test can check which calls
    // were made and in which order.
    InstallFake("/etc/rc.network", "echo \"$@\" >> /tmp/fake.rc.network.args");
    // The file asks for balance-alb in every case, whatever mode the kernel view reports. The
    // cases can therefore show which of the two the step follows.
    const std::string bondFile =
        "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.0.2.20\nNETMASK=255.255.255.0\nONBOOT=yes\nUSERCTL=no\n"
        "BONDING_OPTS=\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"\n";
    const std::string port = "DEVICE=eth0\nBOOTPROTO=none\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n";
    struct Case {
        const char* mode;  // the kernel's, NULL: no bond
        std::vector<std::string> runs;
        int result;
    };
    // The kernel's mode decides: under 802.3ad, active-backup or no bond the file still says
    // balance-alb, yet it is left alone and the network is not restarted. Only "balance-alb 6"
    // leads to a stop and then a start, each naming the bond and both ports.
    const Case cases[] = {
        {"balance-alb 6\n", {"stop bond0 eth0 eth1", "start bond0 eth0 eth1"}, 0},
        {"802.3ad 4\n", {}, 0},
        {"active-backup 1\n", {}, 0},
        {nullptr, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "no bond");
        KernelBond(c.mode);
        // The script appends to this file, so the calls of the case before would be counted again
        // if it stayed.
        RemoveAll("/tmp/fake.rc.network.args");
        // Written anew for each case, because the balance-alb case changes the mode in it to
        // active-backup.
        WriteFile(kIfcfg + "bond0", bondFile);
        WriteFile(kIfcfg + "eth0", port);
        WriteFile(kIfcfg + "eth1", "DEVICE=eth1\nBOOTPROTO=none\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n");
        ClearSyslog();
        EXPECT_EQ(UpdateRemoveALB(), c.result);
        EXPECT_EQ(ReadFakeArgs("rc.network"), c.runs);
        EXPECT_TRUE(SyslogContains("UPDTRemoveALB, err: 0"));
        EXPECT_TRUE(SyslogContains("UpdateRemoveALB, err: 0"));
        const std::string now = ReadFile(kIfcfg + "bond0");
        // No network calls means the bond file must be identical; otherwise it must name the new
        // mode.
        if (c.runs.empty())
            EXPECT_EQ(now, bondFile);
        else
            EXPECT_NE(now.find("mode=active-backup"), std::string::npos) << now;
    }
    // The network cannot be brought up with the new bond: the step fails.
    KernelBond("balance-alb 6\n");
    WriteFile(kIfcfg + "bond0", bondFile);
    // The slaves file now lists eth0 alone. That is the one difference from the balance-alb case
    // that succeeded above, and here the step has to return -1.
    MustRun("mkdir -p /sys/class/net/bond0/bonding && echo eth0 > /sys/class/net/bond0/bonding/slaves");
    ClearSyslog();
    EXPECT_EQ(UpdateRemoveALB(), -1);
    EXPECT_TRUE(SyslogContains("Failed to remove ALB"));
    EXPECT_TRUE(SyslogContains("UpdateRemoveALB, err: -1"));
    // Takes the bond view away so that later tests do not find balance-alb in it.
    KernelBond(nullptr);
}

namespace {

const std::string kTelnet = "telnet\tstream\ttcp\tnowait\troot\t/usr/sbin/telnetd\ttelnetd\n";
const std::string kFtp = "ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/ftpd\tftpd\n";

// The inetd configuration as a file of a case; kTelnet and kFtp are whole lines with their line
// ends, so they can be joined and prefixed with "#" or blanks.
StepFile Inetd(const std::string& text)
{
    return {"/etc/inetd.conf", text};
}

}  // namespace

TEST_F(NetSteps, TelnetSwitchFollowsTheInetDaemon)
{
    // Both keys say "no" on purpose: a "yes" afterwards can only come from the inetd file.
    const std::string oldInfo = "hostname=\"nas\"\ntelnet=\"no\"\nruntelnet=\"no\"\n";
    // An active telnet line gives runtelnet "yes", otherwise "no", and the old telnet key goes.
    // Disabled telnet lines are dropped, with blanks before the "#" or without. "telnetd x" is
    // another service, and "# telnet" with a blank after the "#" is an ordinary comment, so both
    // stay. Missing settings are created, and a last line without its end does not gain one.
    const StepCase cases[] = {
        {"indented active line, tab after the name: kept, yes",
         {Info(oldInfo), Inetd("# inetd\n  " + kTelnet + "#" + kTelnet + kFtp)},
         {Info("hostname=\"nas\"\nruntelnet=\"yes\"\n"), Inetd("# inetd\n  " + kTelnet + kFtp)}, 0,
         {"UpdateAddRunTelnetInKivoinfo, err: 0"}},
        {"disabled line only: dropped, no",
         {Info(oldInfo), Inetd(kFtp + "#" + kTelnet)}, {Info("hostname=\"nas\"\nruntelnet=\"no\"\n"), Inetd(kFtp)}, 0},
        {"indented disabled line, blank after the name, a daemon named telnetd",
         {Info("telnet=\"yes\"\n"),
          Inetd("\t #" + kTelnet + "telnet stream tcp nowait root /usr/sbin/telnetd telnetd\ntelnetd x\n# telnet\t\n")},
         {Info("runtelnet=\"yes\"\n"),
          Inetd("telnet stream tcp nowait root /usr/sbin/telnetd telnetd\ntelnetd x\n# telnet\t\n")}, 0},
        {"no telnet at all, no settings yet", {{kNetStepsInfo, std::nullopt}, Inetd(kFtp)},
         {Info("runtelnet=\"no\"\n"), Inetd(kFtp)}, 0},
        {"last line without its end", {Info(""), Inetd(kFtp + "telnetd\t1")},
         {Info("runtelnet=\"no\"\n"), Inetd(kFtp + "telnetd\t1")}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateAddRunTelnetInKivoinfo, c);
}

TEST_F(NetSteps, TelnetSwitchStaysWithoutTheInetDaemonsFile)
{
    const std::string oldInfo = "telnet=\"yes\"\nruntelnet=\"yes\"\n";
    // Without the file the state of telnet is unknown, so both old keys stay. The step returns -1
    // while its log line says 1.
    RunStepCase(UpdateAddRunTelnetInKivoinfo,
                {"no inetd.conf", {Info(oldInfo), {"/etc/inetd.conf", std::nullopt}},
                 {Info(oldInfo), {"/etc/inetd.conf", std::nullopt}}, -1,
                 {"failed to read /etc/inetd.conf", "UpdateAddRunTelnetInKivoinfo, err: 1"}});
}

TEST_F(NetSteps, TelnetSwitchIsWrittenEvenWhenInetdCannotBeReplaced)
{
    // The rewrite fails (the file cannot be replaced), but every line was
    // read: the switch is known and written.
    LayFiles({Info("telnet=\"yes\"\n"), Inetd(kTelnet + "#" + kTelnet)});
    // The flag keeps the file from being written or replaced, but it can still be read.
    MustRun("chattr +i /etc/inetd.conf");
    ClearSyslog();
    EXPECT_EQ(UpdateAddRunTelnetInKivoinfo(), -1);
    // TearDown() clears the flag only on the settings and the firewall files, so this one is
    // cleared here, before any assertion.
    kivo::test::Run("chattr -i /etc/inetd.conf");
    EXPECT_TRUE(SyslogContains("UpdateAddRunTelnetInKivoinfo, err: 1"));
    // The old telnet key is gone and the new one is set, while the disabled line is still in the
    // inetd file.
    ExpectFiles({Info("runtelnet=\"yes\"\n"), Inetd(kTelnet + "#" + kTelnet)}, "inetd.conf immutable");
}

namespace {

// The third value is the file's mode: readable and writable by its owner only.
StepFile Snmp(const std::string& text)
{
    return {"/usr/kivo/etc/snmpd.conf", text, 0600};
}

}  // namespace

TEST_F(NetSteps, SNMPCommunityGetsOneIPv6Twin)
{
    // The twin repeats the rest of the first community line, network included, under the name
    // rocommunity6, and is added at the end of the file. With "first" and "second default" only
    // "rocommunity6 first" is added, after both. An existing twin counts wherever it stands, but
    // only for the same community: "rocommunity6 old" does not stop one for "public". A missing
    // file is an error and is not created.
    const StepCase cases[] = {
        {"no final line end: the previous line is ended, so is the twin",
         {Snmp("syslocation rack 1\nrocommunity public 192.0.2.0/24")},
         {Snmp("syslocation rack 1\nrocommunity public 192.0.2.0/24\nrocommunity6 public 192.0.2.0/24\n")}, 0,
         {"UpdateSNMPConfigforIPv6, err=0"}},
        {"only the first community line gets a twin",
         {Snmp("rocommunity first\nrocommunity second default\n")},
         {Snmp("rocommunity first\nrocommunity second default\nrocommunity6 first\n")}, 0},
        {"a line without a blank is no directive",
         {Snmp("rocommunity\nrocommunity public\n")}, {Snmp("rocommunity\nrocommunity public\nrocommunity6 public\n")}, 0},
        {"the twin is there already, before its community",
         {Snmp("rocommunity6 public\nrocommunity public\n")}, {Snmp("rocommunity6 public\nrocommunity public\n")}, 0},
        {"a twin of another community does not count",
         {Snmp("rocommunity6 old\nrocommunity public\n")},
         {Snmp("rocommunity6 old\nrocommunity public\nrocommunity6 public\n")}, 0},
        {"no community line", {Snmp("syscontact admin\n")}, {Snmp("syscontact admin\n")}, 0},
        {"no file", {{"/usr/kivo/etc/snmpd.conf", std::nullopt}}, {{"/usr/kivo/etc/snmpd.conf", std::nullopt}}, -1,
         {"UpdateSNMPConfigforIPv6, err=-1"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateSNMPConfigforIPv6, c);
}

namespace {

// A NULL text stands for a rule file that must not exist, both before and after the step.
StepFile Rules(const char* name, const char* text)
{
    return {std::string("/etc/firewall/") + name, text ? std::optional<std::string>(text) : std::nullopt};
}

}  // namespace

TEST_F(NetSteps, FirewallRuleFilesFollowTheInterfaceRenames)
{
    struct Case {
        bool bonded;
        StepCase c;
    };
    // The pppoe rename does not depend on the bond, but eth0's rules move to bond0 only when bond0
    // is alone. A source file that is missing is no error.
    const Case cases[] = {
        {false, {"PPPoE rules become ppp0's; a plain port keeps its rules",
                 {Rules("pppoe.conf", "p"), Rules("eth0.conf", "e"), Rules("ppp0.conf", nullptr)},
                 {Rules("pppoe.conf", nullptr), Rules("ppp0.conf", "p"), Rules("eth0.conf", "e")}, 0,
                 {"UpdateFirewallConf, err: 0"}}},
        {true, {"a bonded device's port rules become bond0's",
                {Rules("pppoe.conf", nullptr), Rules("ppp0.conf", nullptr), Rules("eth0.conf", "e"),
                 Rules("bond0.conf", nullptr)},
                {Rules("eth0.conf", nullptr), Rules("bond0.conf", "e"), Rules("ppp0.conf", nullptr)}, 0}},
        {true, {"nothing to rename", {Rules("eth0.conf", nullptr), Rules("pppoe.conf", nullptr)},
                {Rules("eth0.conf", nullptr), Rules("pppoe.conf", nullptr)}, 0}},
    };
    for (const Case& c : cases) {
        Bonded(c.bonded);
        RunStepCaseTwice(UpdateFirewallConf, c.c);
    }
}

TEST_F(NetSteps, FirewallRenamesNeverReplaceAnotherInterfacesRules)
{
    Bonded(true);
    // Used as the files before and after, so the contents show that neither target was
    // overwritten.
    const StepFiles both = {Rules("pppoe.conf", "p"), Rules("ppp0.conf", "0"), Rules("eth0.conf", "e"),
                            Rules("bond0.conf", "b")};
    // Error 17 is EEXIST. Both messages are expected from one run: the failed pppoe rename must
    // not keep the step from trying eth0.
    RunStepCase(UpdateFirewallConf, {"both names taken", both, both, -1,
                                     {"rename /etc/firewall/pppoe.conf file failed! errno=17/",
                                      "rename /etc/firewall/eth0.conf file failed! errno=17/",
                                      "UpdateFirewallConf, err: -1"}});
    RunStepCase(UpdateFirewallPPPoEConf,
                {"ppp0 back to pppoe, which exists", both, both, -1,
                 {"rename /etc/firewall/ppp0.conf file failed! errno=17/"}});
}

TEST_F(NetSteps, PPPoERulesGetTheirOldNameBack)
{
    // The reverse of the pppoe rename in UpdateFirewallConf(). When there is no ppp0.conf, an
    // existing pppoe.conf keeps its own text "q".
    const StepCase cases[] = {
        {"ppp0 back to pppoe", {Rules("ppp0.conf", "p"), Rules("pppoe.conf", nullptr)},
         {Rules("ppp0.conf", nullptr), Rules("pppoe.conf", "p")}, 0},
        {"none", {Rules("ppp0.conf", nullptr), Rules("pppoe.conf", "q")},
         {Rules("ppp0.conf", nullptr), Rules("pppoe.conf", "q")}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateFirewallPPPoEConf, c);
}

TEST_F(NetSteps, BothFirewallRowsLeaveOnlyTheBondRename)
{
    // A device from 1525 or older runs both rows, in table order, and then
    // both again on the walk after the reboot.
    Bonded(true);
    LayFiles({Rules("pppoe.conf", "p"), Rules("eth0.conf", "e"), Rules("ppp0.conf", nullptr),
              Rules("bond0.conf", nullptr)});
    // In each round the first step moves pppoe.conf to ppp0.conf and the second moves it back. The
    // eth0 rename happens once only, since the second round finds no eth0.conf.
    for (int walk = 0; walk < 2; ++walk) {
        EXPECT_EQ(UpdateFirewallConf(), 0);
        EXPECT_EQ(UpdateFirewallPPPoEConf(), 0);
    }
    ExpectFiles({Rules("pppoe.conf", "p"), Rules("eth0.conf", nullptr), Rules("ppp0.conf", nullptr),
                 Rules("bond0.conf", "e")},
                "rows 24 and 53");
}
