// The account steps killed before each of their name changes: each file is
// whole, old or new, with its owner and mode, no hash is logged, and a step
// of two files is finished by the next walk.
#include <gtest/gtest.h>
#include <string>

#include "accounts_fixture.h"
#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

class AccountStepCrash : public AccountsTest {};

TEST_F(AccountStepCrash, PasswdRewriteLeavesTheOldFileOrTheNew)
{
    WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n");
    // Both texts start with the same root line, whose home /root must not be moved.
    std::string before = "root:x:0:0:root:/root:/bin/sh\n", after = before;
    // The 3000 users, uids 1026 to 4025, make a file of about 130 kB, so one cut off in the middle
    // would match neither text.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "user" + std::to_string(i), uid = std::to_string(1026 + i);
        before += name + ":x:" + uid + ":100::/home/" + name + ":/bin/sh\n";
        after += name + ":x:" + uid + ":100::/var/services/homes/" + name + ":/bin/sh\n";
    }
    KillDuringStep(UpdatePasswdUserHomePathSet,
                   {"passwd", {{"/etc/passwd", before, 0644, 15}}, {{"/etc/passwd", after, 0644, 15}}});
}

TEST_F(AccountStepCrash, SmbpasswdRewriteLeavesTheOldFileOrTheNewAndLogsNoHash)
{
    const std::string canary = "C0FFEE00C0FFEE00C0FFEE00C0FFEE00";
    // Kept and dropped lines alternate in the old file, so the rewrite has to pick lines all the
    // way through and cannot just cut off a block.
    std::string kept, before;
    for (int i = 0; i < 3000; ++i) {
        const std::string user = "u" + std::to_string(i) + ":" + std::to_string(1024 + i) + ":" + canary + ":" +
                                 std::string(32, 'B') + ":[U          ]:LCT-5F000000:\n";
        kept += user;
        // The remainder keeps these uids between 0 and 1023, below the limit of 1024: i = 2999
        // gives 951. The canary stands in dropped and kept lines alike, so logging either would be
        // noticed.
        before += "sys" + std::to_string(i) + ":" + std::to_string(i % 1024) + ":" + canary + ":x:[U ]:LCT-1:\n" + user;
    }
    const std::string smb = "/usr/kivo/etc/private/smbpasswd";
    // The log is emptied before the kills and searched after them, so messages from the
    // interrupted runs count as well.
    ClearSyslog();
    KillDuringStep(UpdateSmbpasswdRemoveSystemUsers, {"smbpasswd", {{smb, before, 0600}}, {{smb, kept, 0600}}});
    for (const std::string& line : SyslogLines())
        EXPECT_EQ(line.find(canary), std::string::npos) << line;
}

TEST_F(AccountStepCrash, StepsOfTwoFilesAreFinishedByTheNextWalk)
{
    WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n");
    const std::string group = "root:x:0:\nusers:x:100:\n";
    // The new group is added at the end of both files, unlike the mail accounts below, which go to
    // the front.
    KillDuringStep(UpdateAddAdminGroup,
                   {"administrators",
                    {{"/etc/group", group}, {"/etc/group_desc", "staff:x\n"}, {"/etc/kivoappprivilege.conf", ""}},
                    {{"/etc/group", group + "administrators:x:101:admin\n"},
                     {"/etc/group_desc", "staff:x\nadministrators:System default admin group\n"}}});
    // The expected texts end with these lines unchanged, because the new accounts are put before
    // them.
    const std::string root = "root:x:0:0:root:/root:/bin/sh\n", rootShadow = "root:*:1::::::\n";
    // This step adds three lines to the group file and two each to passwd and shadow. A kill can
    // therefore fall between two additions to the same file, and the call passes kEditsInTurn
    // where the others keep the default.
    KillDuringStep(UpdateCreateMailDeckUsers,
                   {"mail users",
                    {{"/etc/group", "root:x:0:\n"}, {"/etc/passwd", root}, {"/etc/shadow", rootShadow, 0600}},
                    {{"/etc/group", "dovecot:x:143:dovecot\nmaildrop:x:126:\npostfix:x:125:postfix\nroot:x:0:\n"},
                     {"/etc/passwd", "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n"
                                     "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin\n" + root},
                     {"/etc/shadow", "dovecot:*:10933:0:99999:7:::\npostfix:*:10933:0:99999:7:::\n" + rootShadow,
                      0600}}},
                   {}, KillLeaves::kEditsInTurn);
}

}  // namespace
