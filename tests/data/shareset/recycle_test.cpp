// Recycle-bin switches of shares and of "home", and the one-time move of the
// device-wide switch into the shares.
#include <gtest/gtest.h>

#include <string>

#include "devroot.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "share_set_fixture.h"

namespace kivo::test {
namespace {

// Tests set a switch through the library, then check the share's flags read back by Flags or the
// text of the two configuration files.
class Recycle : public ShareSetTest {
protected:
    static unsigned Flags(const char* name)
    {
        ShareRec r = Get(name);
        // A share that can't be read answers with every bit set, so a check that a flag is off
        // can't pass for a missing share.
        return r ? r->statusFlags : 0xFFFFFFFFu;
    }
};

TEST_F(Recycle, ShareAndHomeSwitches)
{
    // Kept to show that the "home" switch is stored in kivoinfo.conf alone.
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    // The capital letter shows that the name is matched without regard to case.
    ASSERT_EQ(KIVOShareRecycleStatusSet("Home", 1), 0);
    EXPECT_NE(ReadFile("/etc/kivoinfo.conf").find("enable_homeshare_recyclebin=\"yes\""), std::string::npos);
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF), conf) << "no share is touched";
    ASSERT_EQ(KIVOShareRecycleStatusSet("home", 0), 0);
    EXPECT_NE(ReadFile("/etc/kivoinfo.conf").find("enable_homeshare_recyclebin=\"no\""), std::string::npos);

    ASSERT_EQ(KIVOShareRecycleStatusSet("data", 1), 0);
    EXPECT_TRUE(Flags("data") & KIVO_SHARE_STATUS_RECYCLE);
    ASSERT_EQ(KIVOShareRecycleAdminOnlySet("data", 1), 0);
    EXPECT_TRUE(Flags("data") & KIVO_SHARE_STATUS_RECYCLE_ADMIN);
    ASSERT_EQ(KIVOShareRecycleStatusSet("data", 2), 0) << "anything but 1 is off";
    EXPECT_FALSE(Flags("data") & KIVO_SHARE_STATUS_RECYCLE);

    EXPECT_EQ(KIVOShareRecycleStatusSet(nullptr, 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOShareRecycleStatusSet("ghost", 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);
}

TEST_F(Recycle, AdminOnlyAlreadySetChangesNothing)
{
    ASSERT_EQ(KIVOShareRecycleAdminOnlySet("data", 1), 0);
    // The first set left its plugin log behind. Once that is removed, a log found later could only
    // come from the repeated calls.
    RemoveAll(kPluginLog);
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    EXPECT_EQ(KIVOShareRecycleAdminOnlySet("data", 1), 0);
    EXPECT_EQ(KIVOShareRecycleAdminOnlySet("home", 1), 0);
    EXPECT_FALSE(FileExists(kPluginLog)) << "no share set ran";
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF), conf);
}

TEST_F(Recycle, DeviceSwitchMovesIntoEveryShare)
{
    // The value is in capitals and must still count as on. The hostname line stands for unrelated
    // settings, which have to survive the rewrite.
    WriteFile("/etc/kivoinfo.conf", "cifs_recycle_bin_enabled=\"YES\"\nhostname=\"nas\"\n");
    ASSERT_EQ(KIVOShareRecycleBinConfUpgrade(), 0);
    for (const char* s : {"public", "data", "docs"})
        EXPECT_TRUE(Flags(s) & KIVO_SHARE_STATUS_RECYCLE) << s;
    const std::string info = ReadFile("/etc/kivoinfo.conf");
    EXPECT_EQ(info.find("cifs_recycle_bin_enabled"), std::string::npos);
    EXPECT_NE(info.find("enable_homeshare_recyclebin=\"yes\""), std::string::npos);
    EXPECT_NE(info.find("hostname=\"nas\""), std::string::npos);

    // Off: only the old key goes.
    WriteConf(std::string(kGlobal) + ShareSection("data", "/volume1/data"));
    WriteFile("/etc/kivoinfo.conf", "cifs_recycle_bin_enabled=\"no\"\n");
    ASSERT_EQ(KIVOShareRecycleBinConfUpgrade(), 0);
    EXPECT_FALSE(Flags("data") & KIVO_SHARE_STATUS_RECYCLE);
    EXPECT_EQ(ReadFile("/etc/kivoinfo.conf").find("cifs_recycle_bin_enabled"), std::string::npos);
}

TEST_F(Recycle, AFailedShareKeepsTheDeviceSwitchForTheNextRun)
{
    // "data" can be switched but "old", on /volume5, can't, so the upgrade fails partway through
    // the shares.
    WriteConf(std::string(kGlobal) + ShareSection("data", "/volume1/data") + ShareSection("old", "/volume5/old"));
    WriteFile("/etc/kivoinfo.conf", "cifs_recycle_bin_enabled=\"yes\"\n");
    EXPECT_EQ(KIVOShareRecycleBinConfUpgrade(), -1);
    // The old key may go only after every share has taken the setting. While it stays, a later run
    // can still tell that the switch was on and finish the rest.
    EXPECT_NE(ReadFile("/etc/kivoinfo.conf").find("cifs_recycle_bin_enabled=\"yes\""), std::string::npos);
}

}  // namespace
}  // namespace kivo::test
