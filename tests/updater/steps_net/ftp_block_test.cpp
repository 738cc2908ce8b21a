// Addresses the FTP service refused through the host deny list move into
// the device-wide auto-block list; the host list keeps them until every one
// is in.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "devroot.h"
#include "notify_fixture.h"
#include "steps/autoblock/deny_list.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// Runs UpdateConvertFTPBlockIP() on real files: a test writes the host deny list and the settings,
// calls the step, then reads back the auto-block list, both text files and the syslog. The result
// code does not tell whether addresses moved, since 0 is also expected when the additions fail, so
// the files decide. SetUp() resets only the auto-block list and the syslog; each test has to put
// the host list and the settings into the state it needs.
const char* kHostsDeny = "/etc/hosts.deny";
const char* kFtpBlockInfo = "/etc/kivoinfo.conf";
const char* kFtpBlockDeny = "/etc/kivoIPs.deny";

// Entries without and with a blank after the colon must both be taken. The host name is no
// address, so it stays behind with the comment line, as kKept shows.
const std::string kHosts = "# refused by the FTP service\nALL:192.168.1.5\nALL: 10.1.1.1\nALL:nas.example\n";
const std::string kKept = "# refused by the FTP service\nALL:nas.example\n";

std::vector<std::string> Blocked()
{
    std::vector<std::string> addrs;
    for (const DenyRecord& r : ReadDenyList())
        addrs.push_back(r.addr);
    return addrs;
}

class FtpBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallNotifyDevice("");
        RemoveAll(kFtpBlockDeny);
        ClearSyslog();
    }
};

TEST_F(FtpBlock, RefusedAddressesJoinTheAutoBlockList)
{
    // "Yes" with a capital has to count as switched on, like the "yes" of the later tests.
    WriteFile(kFtpBlockInfo, "autoblock_attempts=\"3\"\nautoblock_attempt_min=\"2\"\nautoblock_expriedday=\"7\"\n"
                     "ftpipautodeny=\"Yes\"\nhostname=\"nas\"\n");
    WriteFile(kHostsDeny, kHosts);
    ASSERT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(Blocked(), (std::vector<std::string>{"10.1.1.1", "192.168.1.5"}));
    EXPECT_EQ(ReadFile(kHostsDeny), kKept);
    const std::string info = ReadFile(kFtpBlockInfo);
    // With the switch on the thresholds are replaced: 3 becomes 5, 2 becomes 10 and 7 becomes 0.
    // The switch key itself must be gone afterwards.
    EXPECT_NE(info.find("autoblock_attempts=\"5\""), std::string::npos) << info;
    EXPECT_NE(info.find("autoblock_attempt_min=\"10\""), std::string::npos) << info;
    EXPECT_NE(info.find("autoblock_expriedday=\"0\""), std::string::npos) << info;
    EXPECT_EQ(info.find("ftpipautodeny"), std::string::npos) << info;
    EXPECT_TRUE(SyslogContains("AutoBlockConvertFTPBlockIP, err: 0"));

    // The second walk finds the host list without addresses.
    const std::string deny = ReadFile(kFtpBlockDeny);
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(ReadFile(kFtpBlockDeny), deny);
    EXPECT_EQ(ReadFile(kHostsDeny), kKept);
    EXPECT_EQ(ReadFile(kFtpBlockInfo), info);
}

TEST_F(FtpBlock, ThresholdsStayWithoutTheFtpSwitch)
{
    const std::string info = "autoblock_attempts=\"3\"\nftpipautodeny=\"no\"\n";
    WriteFile(kFtpBlockInfo, info);
    WriteFile(kHostsDeny, "ALL:192.168.1.5\n");
    ASSERT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(Blocked(), (std::vector<std::string>{"192.168.1.5"}));
    // The switch is removed even when it says "no", but the threshold of 3 stays, and the address
    // moves all the same.
    EXPECT_EQ(ReadFile(kFtpBlockInfo), "autoblock_attempts=\"3\"\n");
    EXPECT_EQ(ReadFile(kHostsDeny), "");
}

TEST_F(FtpBlock, FailedAdditionsKeepTheHostList)
{
    WriteFile(kFtpBlockInfo, "ftpipautodeny=\"yes\"\n");
    WriteFile(kHostsDeny, kHosts);
    // A folder where the auto-block list should be: no address can be added.
    MustRun(std::string("mkdir -p ") + kFtpBlockDeny);
    // Failed additions do not fail the step. What protects the addresses is that the host list
    // stays byte for byte as it was.
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(ReadFile(kHostsDeny), kHosts);
    EXPECT_TRUE(SyslogContains("KIVOAutoBlockIPAdd() failed!! szIP=[10.1.1.1]"));
    EXPECT_TRUE(SyslogContains("KIVOAutoBlockIPAdd() failed!! szIP=[192.168.1.5]"));
    RemoveAll(kFtpBlockDeny);
}

TEST_F(FtpBlock, HostListMissingOrUnreadable)
{
    WriteFile(kFtpBlockInfo, "ftpipautodeny=\"yes\"\n");
    RemoveAll(kHostsDeny);
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_FALSE(FileExists(kFtpBlockDeny));
    // Without a host list the step ends early: even the switch stays in the settings.
    EXPECT_EQ(ReadFile(kFtpBlockInfo), "ftpipautodeny=\"yes\"\n");

    // A folder in place of the host list makes it exist but unreadable, which is an error, unlike
    // a missing list.
    MustRun(std::string("mkdir -p ") + kHostsDeny);
    EXPECT_EQ(UpdateConvertFTPBlockIP(), -1);
    EXPECT_TRUE(SyslogContains("Failed to get FTP blocked ip list."));
    EXPECT_TRUE(SyslogContains("Failed to convert FTP block IP of Autoblock"));
    // SetUp() does not touch this path, so a folder left here would be in the way of the next
    // test's host list.
    RemoveAll(kHostsDeny);
}

}  // namespace
