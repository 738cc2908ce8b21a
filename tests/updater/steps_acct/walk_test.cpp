// A device from build 500 with an older build's account, SMB, privilege,
// user-list, iSCSI, settings and wireless files: the walk at the end of the
// upgrade run ("all"), then the start-up walks with the migration table.
// The start-up walks change none of the files table 1 wrote, and a second
// round of them changes nothing at all.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <syslog.h>

#include "accounts_fixture.h"
#include "config/config_upgrade.h"
#include "devroot.h"
#include "kivo_iscsi.h"
#include "step_fixture.h"
#include "walk_fixture.h"

using namespace kivo::test;

namespace {

const char* kTableOne[] = {"/etc/group", "/etc/group_desc", "/etc/passwd", "/etc/shadow", "/etc/kivouser.conf",
                           "/etc/kivoappprivilege.conf", "/usr/kivo/etc/private/smbpasswd", "/etc/iscsitrg.conf",
                           "/etc/iscsitrg.conf.bak", SZF_ISCSI_TARGET, SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL};
const char* kTableTwo[] = {"/etc/kivoinfo.conf", "/etc/sysconfig/network-scripts/ifcfg-eth0",
                           "/etc/sysconfig/network-scripts/ifcfg-wlan0", "/etc/hostapd/hostapd-wlan0.conf"};

std::map<std::string, std::string> Snapshot()
{
    return FilesNow({kTableOne, kTableTwo});
}

const char* kFailures[] = {"UpdateSmmspGroup, err=-1", "UpdateAddAdminGroup, err: -1",
                           "UpdatePasswdUserHomePathSet, err: -1", "UpdateUserConfInit, err: -1",
                           "UpdateKivoUserAppPrivilegeInit, ret: -1", "RemoveFileDeckPriv, ret: -1",
                           "UpdateCreateMailDeckUsers, err: -1", "UpdateMigrateISCSIConf, err=-1",
                           "Fail to add 'admin users'", "[MigrateCheckInfoMaxLanPort] Failed !",
                           "Failed to set 'configured'"};

class AccountWalk : public AccountsTest {};

TEST_F(AccountWalk, StartUpWalksAfterTheUpgradeRunChangeNothingMore)
{
    LayBuild500Device();

    UPDTConfigUpgrade("/tmp/VERSION.500", "all", 0);
    const auto once = Snapshot();

    // What the walk did, in short.
    EXPECT_NE(once.at("/etc/group").find("smmsp:x:25:root,admin,nobody\n"), std::string::npos);
    EXPECT_NE(once.at("/etc/group").find("administrators:x:101:admin\n"), std::string::npos);
    EXPECT_NE(once.at("/etc/group").find("postfix:x:125:postfix\n"), std::string::npos);
    EXPECT_NE(once.at("/etc/passwd").find("alice:x:1026:100::/var/services/homes/alice:/bin/sh\n"), std::string::npos);
    EXPECT_NE(once.at("/etc/passwd").find("dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n"),
              std::string::npos);
    EXPECT_EQ(once.at("/etc/kivouser.conf"), "alice:11:alice@mail.example\njimbob:11:\n");
    EXPECT_EQ(once.at("/usr/kivo/etc/private/smbpasswd").find("nobody:"), std::string::npos);
    EXPECT_NE(once.at("/usr/kivo/etc/private/smbpasswd").find("jimbob:1027:"), std::string::npos);
    EXPECT_NE(once.at("/etc/kivoappprivilege.conf").find("jimbob:"), std::string::npos);
    EXPECT_EQ(once.at("/etc/iscsitrg.conf"), "<none>");
    EXPECT_EQ(once.at("/etc/iscsitrg.conf.bak"), kOldIscsiConf);
    EXPECT_NE(once.at(SZF_ISCSI_TARGET).find("name=Target-1"), std::string::npos);
    // The upgrade run does not walk the migration table.
    EXPECT_NE(once.at("/etc/kivoinfo.conf").find("configured=\"yes\""), std::string::npos);

    const char* points[] = {"before_network_start", "before_space_assemble", "before_corvd_start",
                            "before_service_start"};
    std::map<std::string, std::string> firstRound;
    for (int round = 0; round < 2; ++round) {
        for (const char* point : points) {
            SCOPED_TRACE(std::string(point) + " round " + std::to_string(round));
            // Other themes' steps may fail on this small device; these must not.
            ClearSyslog();
            UPDTConfigUpgrade("/tmp/VERSION.500", point, 1);
            // Lines arrive in order: once this one is in, the walk's are too.
            syslog(LOG_ERR, "end of walk %s", point);
            ASSERT_TRUE(SyslogContains(std::string("end of walk ") + point));
            for (const std::string& line : SyslogLines())
                for (const char* failed : kFailures)
                    EXPECT_EQ(line.find(failed), std::string::npos) << line;
            const auto again = Snapshot();
            for (const char* path : kTableOne)
                EXPECT_EQ(again.at(path), once.at(path)) << path;
        }
        if (round == 0)
            firstRound = Snapshot();
    }
    EXPECT_EQ(Snapshot(), firstRound);
    EXPECT_NE(firstRound.at("/etc/kivoinfo.conf").find("configured=\"no\"\n"), std::string::npos);
    EXPECT_NE(firstRound.at("/etc/kivoinfo.conf").find("maxlanport=\"2\"\n"), std::string::npos);
    EXPECT_EQ(firstRound.at("/etc/sysconfig/network-scripts/ifcfg-eth0"), "DEVICE=eth0\n");
    EXPECT_EQ(firstRound.at("/etc/sysconfig/network-scripts/ifcfg-wlan0"), "<none>");
}

// Devices of old builds with little more than their account files: the walk
// of the upgrade run must leave what a second walk would, so that the first
// start-up walk after it changes none of table 1's files.
TEST_F(AccountWalk, TheWalkOfTheUpgradeRunEndsWhereASecondWalkWould)
{
    struct Device {
        const char* name;
        int build;
        std::string passwd, group;
        bool shadow;
        const char* userList;  // what the first walk lists
    };
    const Device devices[] = {
        {"build 555 without a shadow file", 555,
         "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n",
         "root:x:0:\nsmmsp:x:25:root,nobody\n", false, "nobody:11:\n"},
        {"build 1 with users but no shadow file", 1,
         "root:x:0:0:root:/root:/bin/sh\nadmin:x:1024:100::/root:/bin/sh\nalice:x:1026:100::/home/alice:/bin/sh\n",
         "root:x:0:\nusers:x:100:\n", false, "alice:11:\n"},
        {"build 555 with its shadow file", 555,
         "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n",
         "root:x:0:\nsmmsp:x:25:root,nobody\n", true, "nobody:11:\n"},
    };
    const std::vector<std::string> tree = {"etc", "usr/kivo/etc"};
    for (const Device& d : devices) {
        SCOPED_TRACE(d.name);
        WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
        WriteGroupFiles(d.group, "");
        WriteFile("/etc/passwd", d.passwd);
        RemoveAll("/etc/shadow");
        if (d.shadow)
            WriteFile("/etc/shadow", "root:*:1::::::\nnobody:*:1::::::\n", 0600);
        for (const char* f : {"/usr/kivo/etc/private/smbpasswd", "/etc/kivouser.conf", "/etc/kivoappprivilege.conf",
                              "/etc/mail", "/etc/iscsitrg.conf", "/etc/iscsitrg.conf.bak", SZF_ISCSI_TARGET,
                              SZF_ISCSI_LUN, SZF_ISCSI_MAPPING, SZF_ISCSI_ACL})
            RemoveAll(f);
        kivo::test::Run("rm -rf /tmp/.db.user* /tmp/.db.group*");
        const std::string version = "/tmp/VERSION." + std::to_string(d.build);
        WriteFile(version, "buildnumber=\"" + std::to_string(d.build) + "\"\n");

        UPDTConfigUpgrade(version.c_str(), "all", 0);
        const auto first = FilesBelow(tree);
        EXPECT_EQ(ReadFile("/etc/kivouser.conf"), d.userList);
        const std::string user(d.userList, std::string_view(d.userList).find(':') + 1);
        EXPECT_EQ(ReadFile("/etc/kivoappprivilege.conf").rfind(user, 0), 0u) << "no privilege line for " << user;
        UPDTConfigUpgrade(version.c_str(), "all", 0);
        EXPECT_EQ(FilesDiffer(first, FilesBelow(tree)), "") << "a second walk changed these";
        UPDTConfigUpgrade(version.c_str(), "before_service_start", 0);
        EXPECT_EQ(FilesDiffer(first, FilesBelow(tree)), "") << "the start-up walk changed these";
    }
}

}  // namespace
