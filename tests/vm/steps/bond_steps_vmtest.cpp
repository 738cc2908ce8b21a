// The bond steps on the VM kernel's own bonding driver: bond0 of two veth
// ports whose peers are up in the namespace "far". The network start script
// is a fake that records its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// A prefix: the interface name is appended directly, as in ifcfg-bond0.
const std::string kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-";

// Builds the bond afresh in the given mode, so a test can call it repeatedly. Needs the namespace
// "far" from the suite's set-up.
void MakeBond0(const std::string& mode)
{
    // Run and not MustRun, since on the first call there is nothing to delete. Removing one end of
    // a veth pair removes its peer in "far" as well.
    kivo::test::Run("ip link del bond0 2>/dev/null; ip link del eth0 2>/dev/null; ip link del eth1 2>/dev/null");
    // A veth end has carrier only while its peer is up, so the peers peth0 and peth1 are raised in
    // "far"; otherwise link monitoring would see dead ports.
    for (const char* port : {"eth0", "eth1"})
        MustRun(std::string("ip link add ") + port + " type veth peer name p" + port + " && ip link set p" + port +
                " netns far && ip -n far link set p" + port + " up");
    // The ports join while still down, because the bonding driver refuses an interface that is
    // already up.
    MustRun("ip link add bond0 type bond mode " + mode +
            " miimon 100 && ip link set eth0 master bond0 && ip link set eth1 master bond0 && ip link set bond0 up");
}

StepFile Info(const std::string& lines)
{
    return {"/etc/kivoinfo.conf", lines};
}

class BondStepsVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::mkdir("/run", 0755);
        // ip netns keeps its named namespaces under /run/netns, hence the folder made first.
        MustRun("ip link set lo up && ip netns add far");
    }
};

}  // namespace

// The two steps treat eth0 differently: the MTU key is copied to bond0 and eth0 keeps its own,
// while the firewall file moves, so that eth0.conf is gone afterwards.
TEST_F(BondStepsVm, ABondedDeviceGetsTheBondsKeysAndRules)
{
    MakeBond0("active-backup");
    RunStepCaseTwice(UpgradeBondMTUKey, {"bond0 with its slaves", {Info("eth0_mtu=\"9000\"\n")},
                                         {Info("eth0_mtu=\"9000\"\nbond0_mtu=\"9000\"\n")}, 0});
    RunStepCaseTwice(UpdateFirewallConf,
                     {"port rules", {{"/etc/firewall/eth0.conf", "[r]\n"}, {"/etc/firewall/bond0.conf", std::nullopt}},
                      {{"/etc/firewall/eth0.conf", std::nullopt}, {"/etc/firewall/bond0.conf", "[r]\n"}}, 0});
}

// Both cases start from the same ifcfg file, which says balance-alb; only the mode of the running
// bond differs. The 802.3ad case thus shows that the kernel's mode decides and not the file: no
// restart, and the file stays as it was.
TEST_F(BondStepsVm, AdaptiveLoadBalancingBondIsRewrittenAsActiveBackup)
{
    // Appends one line per call, so the recorded list also proves that the stop comes before the
    // start.
    InstallFake("/etc/rc.network", "echo \"$@\" >> /tmp/fake.rc.network.args");
    const std::string bond = "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.0.2.20\nNETMASK=255.255.255.0\nONBOOT=yes\n"
                             "USERCTL=no\nBONDING_OPTS=\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"\n";
    const struct {
        const char* mode;
        std::vector<std::string> runs;
    } cases[] = {
        {"balance-alb", {"stop bond0 eth0 eth1", "start bond0 eth0 eth1"}},
        {"802.3ad", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MakeBond0(c.mode);
        // The record grows by appending, so the calls of the previous case must be cleared.
        RemoveAll("/tmp/fake.rc.network.args");
        WriteFile(kIfcfg + "bond0", bond);
        for (const char* port : {"eth0", "eth1"})
            WriteFile(kIfcfg + port,
                      std::string("DEVICE=") + port + "\nBOOTPROTO=none\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n");
        EXPECT_EQ(UpdateRemoveALB(), 0);
        EXPECT_EQ(ReadFakeArgs("rc.network"), c.runs);
        const std::string now = ReadFile(kIfcfg + "bond0");
        if (c.runs.empty())
            EXPECT_EQ(now, bond);
        else
            EXPECT_NE(now.find("mode=active-backup"), std::string::npos) << now;
    }
}

TEST_F(BondStepsVm, TwoPortsAreNoBond)
{
    // Deleting the bond releases eth0 and eth1 but does not remove them. They come from an earlier
    // MakeBond0, so this test relies on one having run.
    kivo::test::Run("ip link del bond0 2>/dev/null");
    MustRun("ip link set eth0 up && ip link set eth1 up");
    RunStepCaseTwice(UpgradeBondMTUKey, {"two ports", {Info("eth0_mtu=\"9000\"\n")}, {Info("eth0_mtu=\"9000\"\n")}, 0});
    RunStepCaseTwice(UpdateFirewallConf,
                     {"port rules stay", {{"/etc/firewall/eth0.conf", "[r]\n"}, {"/etc/firewall/bond0.conf", std::nullopt}},
                      {{"/etc/firewall/eth0.conf", "[r]\n"}, {"/etc/firewall/bond0.conf", std::nullopt}}, 0});
}
