// The account and group file steps over an older build's small account files.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts_fixture.h"
#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

const std::string kAccountFilesGroup = "/etc/group";
const std::string kAccountFilesPasswd = "/etc/passwd";
const std::string kShadow = "/etc/shadow";
const std::string kSmbpasswd = "/usr/kivo/etc/private/smbpasswd";

// Account lookups of these steps read the root's own files only.
void FilesOnlyNameService()
{
    // Written before each test by SetUp, so the lookups do not depend on what an earlier test left
    // in this file.
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
}

class AccountFileSteps : public ::testing::Test {
protected:
    void SetUp() override { FilesOnlyNameService(); }
};

TEST_F(AccountFileSteps, SmmspGroupGetsAdminAsAMember)
{
    // The group "nosmmsp" ends in the searched name, so a search that does not start at the
    // beginning of a line would change the wrong group.
    const std::string others = "root:x:0:\nnosmmsp:x:26:nobody\n";
    // Puts the line under test between other groups, which shows that the lines before and after
    // it come through unchanged.
    auto group = [&](const std::string& smmsp) { return StepFiles{{kAccountFilesGroup, others + smmsp + "users:x:100:\n"}}; };
    // The rows fix where the new member goes: directly before "nobody" if that is listed,
    // otherwise at the end. So "root,nobody" becomes "root,admin,nobody", and "sysadmin" becomes
    // "sysadmin,admin", since members are compared as whole names. A missing group is logged but
    // still gives 0.
    const StepCase cases[] = {
        {"root and nobody", group("smmsp:x:25:root,nobody\n"), group("smmsp:x:25:root,admin,nobody\n"), 0},
        {"nobody first keeps root", group("smmsp:x:25:nobody,root\n"), group("smmsp:x:25:admin,nobody,root\n"), 0},
        {"nobody alone", group("smmsp:x:25:nobody\n"), group("smmsp:x:25:admin,nobody\n"), 0},
        {"no members", group("smmsp:x:25:\n"), group("smmsp:x:25:admin\n"), 0},
        {"no member field", group("smmsp:x:25\n"), group("smmsp:x:25:admin\n"), 0},
        {"sysadmin is not admin", group("smmsp:x:25:sysadmin\n"), group("smmsp:x:25:sysadmin,admin\n"), 0},
        {"admin already", group("smmsp:x:25:root,admin,nobody\n"), group("smmsp:x:25:root,admin,nobody\n"), 0},
        {"no smmsp group", group(""), group(""), 0, {"KVLIBCFileGetLine() failed! file=[/etc/group] key=[smmsp:]"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateSmmspGroup, c);

    // A line without a gid cannot take members: it stays as it is.
    RunStepCase(UpdateSmmspGroup,
                {"no gid", group("smmsp:x\n"), group("smmsp:x\n"), -1, {"bad group line [smmsp:x]", "UpdateSmmspGroup, err=-1"}});
}

TEST_F(AccountFileSteps, MailAccountsAreCreatedOnFreeIds)
{
    const StepFiles base = {
        {kAccountFilesGroup, "root:x:0:\n"},
        {kAccountFilesPasswd, "root:x:0:0:root:/root:/bin/sh\n"},
        {kShadow, "root:$1$s$h:19000:0:99999:7:::\n", 0600},
    };
    // New lines go to the front of a file, so the last one added stands first: postfix, maildrop,
    // dovecot end up in the reverse order above root. maildrop is a group only and gets no passwd
    // or shadow line. The "*" in the shadow lines matches no password.
    const StepCase fresh = {
        "none of them", base,
        {{kAccountFilesGroup, "dovecot:x:143:dovecot\nmaildrop:x:126:\npostfix:x:125:postfix\nroot:x:0:\n"},
         {kAccountFilesPasswd, "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n"
                   "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin\nroot:x:0:0:root:/root:/bin/sh\n"},
         {kShadow, "dovecot:*:10933:0:99999:7:::\npostfix:*:10933:0:99999:7:::\nroot:$1$s$h:19000:0:99999:7:::\n", 0600}},
        0, {"UpdateCreateMailDeckUsers, err: 0"}};
    RunStepCaseTwice(UpdateCreateMailDeckUsers, fresh);

    // The groups stand in another order than the step would write them, so a rewrite of lines that
    // are already there would show.
    const std::string groups = "postfix:x:125:postfix\nmaildrop:x:126:\ndovecot:x:143:dovecot\nroot:x:0:\n";
    // Used by the next two cases. In the second it is the only user line added, because uid 143
    // belongs to imap; the group dovecot still gets gid 143, as user and group ids are checked
    // apart. Ids that are skipped do not make the step fail.
    const std::string postfix = "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin\n";
    RunStepCaseTwice(UpdateCreateMailDeckUsers,
                     {"only the dovecot user missing",
                      {{kAccountFilesGroup, groups}, {kAccountFilesPasswd, postfix}, {kShadow, "postfix:*:10933:0:99999:7:::\n", 0600}},
                      {{kAccountFilesGroup, groups},
                       {kAccountFilesPasswd, "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n" + postfix},
                       {kShadow, "dovecot:*:10933:0:99999:7:::\npostfix:*:10933:0:99999:7:::\n", 0600}},
                      0});

    // Ids another account holds are not handed out twice.
    RunStepCaseTwice(UpdateCreateMailDeckUsers,
                     {"ids in use",
                      {{kAccountFilesGroup, "root:x:0:\nspool:x:126:\n"},
                       {kAccountFilesPasswd, "imap:x:143:143::/:/bin/false\n"},
                       {kShadow, "", 0600}},
                      {{kAccountFilesGroup, "dovecot:x:143:dovecot\npostfix:x:125:postfix\nroot:x:0:\nspool:x:126:\n"},
                       {kAccountFilesPasswd, postfix + "imap:x:143:143::/:/bin/false\n"},
                       {kShadow, "postfix:*:10933:0:99999:7:::\n", 0600}},
                      0,
                      {"gid 126 of group maildrop is taken by spool, skip it",
                       "uid 143 of user dovecot is taken by imap, skip it"}});

    // A file that cannot take the line stops the step.
    RemoveAll(kShadow);
    // A folder in the place of the shadow file makes adding a line fail, even for root.
    MustRun("mkdir -p /etc/shadow");
    // The groups are complete already, so the step gets as far as the users, where the shadow file
    // is needed.
    LayFiles({{kAccountFilesGroup, groups}, {kAccountFilesPasswd, "root:x:0:0:root:/root:/bin/sh\n"}});
    // Earlier cases logged too; clearing makes sure the message found below comes from this run.
    ClearSyslog();
    EXPECT_EQ(UpdateCreateMailDeckUsers(), -1);
    EXPECT_TRUE(SyslogContains("Failed to KVLIBCFileAddLine in to /etc/shadow."));
    // The folder would otherwise stand in the way of later tests that write the shadow file.
    RemoveAll(kShadow);
}

TEST_F(AccountFileSteps, HashFilesAreClosedToOthers)
{
    // Only the last octal digit is cleared, while owner and group keep their bits: 0646 and 0644
    // both become 0640.
    RunStepCaseTwice(UpdateRemoveShadowWorldRead,
                     {"both open", {{kSmbpasswd, "a:1024:x:\n", 0646}, {kShadow, "root:*:1::::::\n", 0644}},
                      {{kSmbpasswd, "a:1024:x:\n", 0640}, {kShadow, "root:*:1::::::\n", 0640}}, 0,
                      {"UpdateRemoveShadowWorldRead"}});
    // The absent smbpasswd is neither created nor counted as a failure, and the shadow file after
    // it is still handled: 0607 becomes 0600.
    RunStepCaseTwice(UpdateRemoveShadowWorldRead,
                     {"no smbpasswd", {{kSmbpasswd, std::nullopt}, {kShadow, "root:*:1::::::\n", 0607}},
                      {{kSmbpasswd, std::nullopt}, {kShadow, "root:*:1::::::\n", 0600}}, 0});
    // A link in the file's place is not followed.
    WriteFile("/tmp/outside", "x\n", 0644);
    RemoveAll(kShadow);
    ASSERT_EQ(symlink("/tmp/outside", kShadow.c_str()), 0);
    // The link is passed over without an error. A chmod through it would have turned the 0644 of
    // the outside file into 0640.
    EXPECT_EQ(UpdateRemoveShadowWorldRead(), 0);
    struct stat st {};
    ASSERT_EQ(stat("/tmp/outside", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    RemoveAll(kShadow);
}

TEST_F(AccountFileSteps, SystemAccountsLeaveTheSmbPasswordFile)
{
    const std::string canary = "CANARY0123456789ABCDEF0123456789";
    // The head carries the name and uid with any leading blanks, so the rows differ only in what
    // decides whether a line stays.
    auto line = [&](const std::string& head) { return head + ":" + canary + ":" + std::string(32, 'B') + ":[U ]:LCT-1:\n"; };
    // These lines must stay: a comment although its second field is 0, blank lines, uids from 1024
    // up, and the fields "abc" and "1023x", which are not numbers as a whole.
    const std::string keep = "# comment:0:\n\n" + line("bob:1024") + line("jimbob:abc") + line("carol:1023x") +
                             "   \n" + line("dave:1024");
    // These go: the uid is a number below 1024, also behind leading blanks or with leading zeros
    // ("0001" counts as 1). 1023 here and 1024 above mark both sides of the limit.
    const std::string drop = line("root:0") + line("  nobody:100") + line("\tsys:1023") + line("old:0001");
    RunStepCaseTwice(UpdateSmbpasswdRemoveSystemUsers,
                     {"mixed", {{kSmbpasswd, drop + keep, 0600}}, {{kSmbpasswd, keep, 0600}}, 0, {}, {canary}});
    // A last line without its end is kept as it is.
    RunStepCaseTwice(UpdateSmbpasswdRemoveSystemUsers,
                     {"unended", {{kSmbpasswd, line("root:0") + "eve:1030:x:", 0600}}, {{kSmbpasswd, "eve:1030:x:", 0600}}, 0});
    // Without the file the step returns -1 and does not create one.
    RunStepCase(UpdateSmbpasswdRemoveSystemUsers, {"missing", {{kSmbpasswd, std::nullopt}}, {{kSmbpasswd, std::nullopt}}, -1});
}

}  // namespace
