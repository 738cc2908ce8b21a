// The MTU of a port, on interfaces of a network namespace of this test's own:
// a veth eth0 (reports 10000 Mb/s), and lo, whose driver has no link settings.
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "devroot.h"
#include "entry/entry.h"
#include "kivo_net.h"
#include "kivo_cxx/raii.h"
#include "kvlib_file.h"

using kivo::test::ReadFile;
using kivo::test::WriteFile;

namespace {

std::string StoredMtu(const char* key)
{
    // A missing key and an empty value both come back as an empty string.
    char value[32] = {};
    if (KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", key, value, sizeof value, 0) <= 0)
        return "";
    return value;
}

// qemu-user hands SIOCETHTOOL to no kernel (ENOSYS, which a kernel never answers to
// it): where the board's build runs under it, the link settings cannot be read.
bool EthtoolUntranslated()
{
    kivo::UniqueFd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ethtool_cmd cmd{};
    cmd.cmd = ETHTOOL_GSET;
    ifreq ifr{};
    // Copying at most IFNAMSIZ - 1 bytes into the zeroed struct keeps the name terminated.
    std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char*>(&cmd);
    // Only ENOSYS counts. With another error the tests still run and show the failure themselves.
    return ioctl(sock.get(), SIOCETHTOOL, &ifr) != 0 && errno == ENOSYS;
}

constexpr char kNoEthtool[] = "qemu-user does not translate SIOCETHTOOL (errno 38): eth0's link settings cannot be read";

}  // namespace

class Mtu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The new namespace starts with just a lo that is down, so the name eth0 is free and the
        // host's interfaces are not touched. Commands started from here inherit it.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        // Both ends are brought up because a veth has a link only while its peer is up too.
        ASSERT_EQ(kivo::test::Run("ip link add eth0 type veth peer name veth0 && ip link set eth0 up && "
                      "ip link set veth0 up && ip link set lo up"),
                  0);
    }
    void SetUp() override
    {
        WriteFile("/etc.defaults/kivoinfo.conf", "unique=\"kivo_powerpc_nas4\"\nsupportMTU=\"yes\"\n");
        WriteFile("/etc/kivoinfo.conf", "eth0_mtu=\"9000\"\n");
        // The interfaces are shared by the whole suite, so the live values are put back before
        // each test, as are the two files.
        ASSERT_EQ(kivo::test::Run("ip link set eth0 mtu 9000 && ip link set lo mtu 65536"), 0);
    }
};

TEST_F(Mtu, ReadsLinkStateOfAVeth)
{
    if (EthtoolUntranslated())
        GTEST_SKIP() << kNoEthtool;
    KIVOETHINFO info{0, 0, 0};
    ASSERT_EQ(KIVONetGetEthInfo(&info, "eth0"), 0);
    EXPECT_EQ(info.speed, 10000);
    EXPECT_EQ(info.duplex, 1);
    EXPECT_EQ(info.MTU, 9000);
    EXPECT_EQ(KIVONetGetEthInfo(&info, "no_such_if0"), -1);
    EXPECT_EQ(KIVONetGetEthInfo(nullptr, "eth0"), -1);
    // The name has 26 characters, while an interface name has room for 15 and its terminator.
    EXPECT_EQ(KIVONetGetMtuSetting("an_interface_name_too_long"), -1);
}

TEST_F(Mtu, GigabitLinkChangesLiveMtuAndKey)
{
    if (EthtoolUntranslated())
        GTEST_SKIP() << kNoEthtool;
    ASSERT_EQ(KIVONetSetMtuValue("1400", "eth0"), 0);
    EXPECT_EQ(KIVONetGetMtuSetting("eth0"), 1400);
    EXPECT_EQ(StoredMtu("eth0_mtu"), "1400");
    EXPECT_NE(ReadFile("/etc/kivoinfo.conf").find("eth0_mtu=\"1400\""), std::string::npos);
}

TEST_F(Mtu, LinkWithoutSettingsStoresKeyOnly)
{
    if (EthtoolUntranslated())
        GTEST_SKIP() << kNoEthtool;
    // The call succeeds although the live MTU stays at 65536, so a return of 0 does not prove that
    // the interface changed.
    ASSERT_EQ(KIVONetSetMtuValue("9000", "lo"), 0);
    EXPECT_EQ(KIVONetGetMtuSetting("lo"), 65536);
    EXPECT_EQ(StoredMtu("lo_mtu"), "9000");
}

TEST_F(Mtu, MissingInterfaceStillStoresKeyButFails)
{
    // The key is stored even though the call fails, and it is not taken back afterwards.
    EXPECT_EQ(KIVONetSetMtuValue("1500", "eth7"), -1);
    EXPECT_EQ(StoredMtu("eth7_mtu"), "1500");
}

TEST_F(Mtu, UpgradeRunSavesSetsAndRestores)
{
    if (EthtoolUntranslated())
        GTEST_SKIP() << kNoEthtool;
    char saved[16] = {};
    // A result of 1 means the MTU was changed. The old value is handed back as text, in the form
    // UPDTRestoreMTU takes to bring back both the live value and the key.
    ASSERT_EQ(UPDTSetDefaultMTU(saved, sizeof saved), 1);
    EXPECT_STREQ(saved, "9000");
    EXPECT_EQ(KIVONetGetMtuSetting("eth0"), 1500);
    EXPECT_EQ(StoredMtu("eth0_mtu"), "1500");
    EXPECT_TRUE(kivo::test::SyslogContains("Change MTU Value of eth0 to 1500."));

    EXPECT_EQ(UPDTRestoreMTU(saved), 1);
    EXPECT_EQ(KIVONetGetMtuSetting("eth0"), 9000);
    EXPECT_EQ(StoredMtu("eth0_mtu"), "9000");
}

TEST_F(Mtu, UpgradeRunLeavesMtuAlone)
{
    struct Case {
        const char* defaults;
        const char* settings;
    } cases[] = {
        {"supportMTU=\"no\"\n", "eth0_mtu=\"9000\"\n"},  // the model has no MTU setting
        {"supportMTU=\"yes\"\n", "eth0_mtu=\"1500\"\n"},  // already the run's value
        {"supportMTU=\"yes\"\n", "other=\"1\"\n"},        // nothing stored
    };
    // In the second case the live MTU is 9000 while the file says 1500. It stays at 9000, so the
    // choice follows the stored value and not the interface.
    for (const auto& c : cases) {
        WriteFile("/etc.defaults/kivoinfo.conf", c.defaults);
        WriteFile("/etc/kivoinfo.conf", c.settings);
        // The buffer is zeroed in each round, so the empty string expected below shows that
        // nothing was saved.
        char saved[16] = {};
        EXPECT_EQ(UPDTSetDefaultMTU(saved, sizeof saved), 0) << c.defaults << c.settings;
        EXPECT_EQ(KIVONetGetMtuSetting("eth0"), 9000);
        EXPECT_STREQ(saved, "");
    }
    char saved[16];
    EXPECT_EQ(UPDTSetDefaultMTU(nullptr, 16), 0);
    // With a size of 0 there is no room even for a terminator, so the call has to give up and
    // return 0.
    EXPECT_EQ(UPDTSetDefaultMTU(saved, 0), 0);
    EXPECT_EQ(UPDTRestoreMTU(nullptr), 0);
}
