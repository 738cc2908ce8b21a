// The passwd rewrite, the user list, application privileges and the
// administrators group, over the accounts fixture's small device.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "accounts_fixture.h"
#include "devroot.h"
#include "step_fixture.h"
#include "steps/accounts/account_steps.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// Runs the account steps on small hand-written passwd, group, mail, user-list and privilege files,
// and compares the results with exact text or with chosen lines. The accounts come from the shared
// fixture unless a test writes its own. Several tests drop the user or group cache after changing
// those files, so that lookups do not answer from earlier contents. Failing cases also check that
// the old file is still there unchanged, and second runs check that a finished step has nothing
// left to do.
const std::string kUserFilesPasswd = "/etc/passwd";
const std::string kUserConf = "/etc/kivouser.conf";
const std::string kPriv = "/etc/kivoappprivilege.conf";
const std::string kUserFilesGroup = "/etc/group";
const std::string kGroupDesc = "/etc/group_desc";

// Lookups are set to local files only. The base set-up runs first, so the nsswitch.conf written
// here is the one that stands.
class UserFileSteps : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    }
};

TEST_F(UserFileSteps, PasswdKeepsLocalEntriesWithHomesOfOrdinaryUsers)
{
    const std::string longGecos(6000, 'g');  // past the first lookup buffer
    // admin and alice get homes below /var/services/homes, while root, sysd (1000) and guest
    // (1025) keep theirs. The two domain entries, one with a backslash and one with an @, are
    // dropped. The mode also changes from 0600 to 0644.
    const StepCase c = {
        "homes",
        {{kUserFilesPasswd, "root:x:0:0:root:/root:/bin/sh\nsysd:x:1000:100::/:/bin/false\n"
                   "admin:x:1024:100:System default user:/root:/bin/sh\nguest:x:1025:100:Guest:/nonexist:/bin/false\n"
                   "alice:x:1026:100:" + longGecos + ":/home/alice:/bin/sh\n"
                   "CORP\\bob:x:200001:200000::/home/CORP/bob:/bin/sh\nbob@corp.example:x:200002:1::/:/bin/sh\n",
          0600}},
        {{kUserFilesPasswd, "root:x:0:0:root:/root:/bin/sh\nsysd:x:1000:100::/:/bin/false\n"
                   "admin:x:1024:100:System default user:/var/services/homes/admin:/bin/sh\n"
                   "guest:x:1025:100:Guest:/nonexist:/bin/false\n"
                   "alice:x:1026:100:" + longGecos + ":/var/services/homes/alice:/bin/sh\n",
          0644}},
        0,
        {"UPDTpasswdRewrite, ret: 0", "UpdatePasswdUserHomePathSet, err: 0"}};
    RunStepCaseTwice(UpdatePasswdUserHomePathSet, c);
}

TEST_F(UserFileSteps, PasswdIsKeptWhenTheDatabaseListsNobody)
{
    // An empty account list is an error, not a reason to write an empty result: the step returns
    // -1 and leaves the file and its mode alone.
    RunStepCase(UpdatePasswdUserHomePathSet,
                {"empty", {{kUserFilesPasswd, "", 0644}}, {{kUserFilesPasswd, "", 0644}}, -1,
                 {"no password entries found", "Rewrite /etc/passwd user home failed."}});
}

TEST_F(UserFileSteps, UserListGetsEveryOrdinaryUserWithItsMail)
{
    // alice has an address, Bob none; a broken mail file gives both none.
    // A user's address is the value of the first line of her name, as a
    // lookup of the name finds it.
    const StepCase cases[] = {
        {"mail", {{"/etc/mail", "alice=alice@mail.example\nadmin=root@mail.example\n"}},
         {{kUserConf, "alice:11:alice@mail.example\nBob:11:\n"}}, 0, {"UPDTKivoUserConfInit, ret: 0"}},
        {"first line of a name",
         {{"/etc/mail", "# alice=comment@x\n Bob = \"bob@mail.example\" \nalice=first@x\nalice=second@x\nBob=b@x\n"}},
         {{kUserConf, "alice:11:first@x\nBob:11:bob@mail.example\n"}}, 0},
        {"empty first line", {{"/etc/mail", "alice=\nalice=second@x\n"}}, {{kUserConf, "alice:11:\nBob:11:\n"}}, 0},
        {"address too long", {{"/etc/mail", "alice=" + std::string(1024, 'a') + "\nBob=" + std::string(1023, 'b') + "\n"}},
         {{kUserConf, "alice:11:\nBob:11:" + std::string(1023, 'b') + "\n"}}, 0,
         {"KVLIBCFileGetKeyValue failed. kivoerr=[0x0100]"}},
        {"no mail file", {{"/etc/mail", std::nullopt}}, {{kUserConf, "alice:11:\nBob:11:\n"}}, 0,
         {"KVLIBCFileGetKeyValue failed. kivoerr=[0x"}},
    };
    for (const StepCase& c : cases) {
        // Each case starts from the same accounts with no cached users, so the listed names depend
        // on nothing an earlier case did.
        WriteAccountFiles(DefaultLocalUsers());
        RemoveUserCache();
        RunStepCase(UpdateUserConfInit, c);
        // The second run lays no files, so it works on what the first one left and must produce
        // the same list.
        RunStepCase(UpdateUserConfInit, {c.name + " again", {}, c.after, 0});
    }
}

TEST_F(UserFileSteps, PrivilegeFileFromTheUserList)
{
    // This is the privilege text for a user listed with 11. In the same case, 1 gives FTP and the
    // file manager, and 32 gives WebDav and the file manager.
    const std::string ftpDl = "KIVO.FTP:KIVO.KDK.DownloadDeck.Application:KIVO.KDK.App.FileDeck3.Instance\n";
    // The file is rebuilt from the list, not merged, so the OLD entry vanishes. The index line,
    // the blank line, admin and Guest produce no entry, and the mode goes from 0600 to 0644.
    RunStepCaseTwice(UpdateKivoUserAppPrivilegeInit,
                     {"list",
                      {{kUserConf, "#$_@UID__INDEX@_$1030$\nadmin:11:\nGuest:11:\nalice:11:a@x\n\nBob:1:\ncarol:32\n"},
                       {kPriv, "OLD:KIVO.FTP\n", 0600}},
                      {{kPriv, "alice:" + ftpDl + "Bob:KIVO.FTP:KIVO.KDK.App.FileDeck3.Instance\n"
                               "carol:KIVO.WebDav:KIVO.KDK.App.FileDeck3.Instance\n", 0644}},
                      0, {"UpdateKivoUserAppPrivilegeInit, ret: 0"}});
    // A line without ":" fails the step and leaves the old file whole.
    RunStepCase(UpdateKivoUserAppPrivilegeInit,
                {"bad line", {{kUserConf, "alice:11:\nbroken\nBob:1:\n"}, {kPriv, "OLD:KIVO.FTP\n"}},
                 {{kPriv, "OLD:KIVO.FTP\n"}}, -1, {"UpdateKivoUserAppPrivilegeInit, ret: -1"}});
    // A missing list is a failure, and the existing privileges stay rather than being replaced by
    // an empty file.
    RunStepCase(UpdateKivoUserAppPrivilegeInit,
                {"no list", {{kUserConf, std::nullopt}, {kPriv, "OLD:KIVO.FTP\n"}}, {{kPriv, "OLD:KIVO.FTP\n"}}, -1});
}

TEST_F(UserFileSteps, OldFileManagerIdGivesWayToTheNewOne)
{
    // The users cover the old id followed by another id, no old id at all, and the old id as the
    // sole privilege.
    const std::string before =
        "# users\nALICE:KIVO.FileDeck:KIVO.FTP\nBOB:KIVO.FTP\nADMIN:KIVO.FileDeck\nLEGACY:KIVO.FileDeck\n";
    WriteFile(kPriv, before);
    RemoveUserCache();
    ClearSyslog();
    ASSERT_EQ(RemoveFileDeckPriv(), 0);
    EXPECT_TRUE(SyslogContains("RemoveFileDeckPriv, ret: 0"));
    const std::string once = ReadFile(kPriv);
    // The trailing colon finds an old id that is followed by another one. The new id does not
    // match, because it has KDK.App between KIVO and FileDeck3.
    EXPECT_EQ(once.find("KIVO.FileDeck:"), std::string::npos) << once;
    EXPECT_NE(once.find("KIVO.KDK.App.FileDeck3.Instance"), std::string::npos) << once;
    // BOB never had the old id, so he must not gain the new one.
    EXPECT_NE(once.find("BOB:KIVO.FTP\n"), std::string::npos) << once;
    // Every user that held the old id has the new one.
    EXPECT_NE(once.find("ALICE:KIVO.FTP:KIVO.KDK.App.FileDeck3.Instance\n"), std::string::npos) << once;
    // For a user whose sole privilege was the old id, the line ends up with the new id alone
    // rather than empty.
    EXPECT_NE(once.find("LEGACY:KIVO.KDK.App.FileDeck3.Instance\n"), std::string::npos) << once;
    // The second call must find no old id and must not append the new one again.
    ASSERT_EQ(RemoveFileDeckPriv(), 0);
    EXPECT_EQ(ReadFile(kPriv), once);
}

TEST_F(UserFileSteps, AdministratorsGroupWithGid101)
{
    const std::string base = "root:x:0:\nusers:x:100:\n";
    const std::string added = "administrators:x:101:admin\n";
    const std::string desc = "administrators:System default admin group\n";
    // When the group is missing, the step appends it and its description and creates an empty
    // privilege file. An existing group keeps its members. With gid 500 the group is left as it is
    // and the step still succeeds, merely logging the gid.
    const StepCase cases[] = {
        {"missing", {{kUserFilesGroup, base}, {kGroupDesc, "staff:x\n"}, {kPriv, std::nullopt}},
         {{kUserFilesGroup, base + added}, {kGroupDesc, "staff:x\n" + desc}, {kPriv, ""}}, 0, {"UpdateAddAdminGroup, err: 0"}},
        {"present", {{kUserFilesGroup, base + "administrators:x:101:admin,alice\n"}, {kGroupDesc, ""}},
         {{kUserFilesGroup, base + "administrators:x:101:admin,alice\n"}, {kGroupDesc, ""}}, 0},
        {"other gid", {{kUserFilesGroup, base + "administrators:x:500:\n"}, {kGroupDesc, ""}},
         {{kUserFilesGroup, base + "administrators:x:500:\n"}, {kGroupDesc, ""}}, 0,
         {"There is a group named administrators whose gid = 500."}},
    };
    for (const StepCase& c : cases) {
        // The cases lay different group files, so cached groups from the case before must not
        // answer the lookup.
        RemoveGroupCache();
        RunStepCaseTwice(UpdateAddAdminGroup, c);
    }
    // gid 101 held by another group: a second group would share its rights.
    RunStepCase(UpdateAddAdminGroup, {"gid taken", {{kUserFilesGroup, base + "wheel:x:101:bob\n"}, {kGroupDesc, ""}},
                                      {{kUserFilesGroup, base + "wheel:x:101:bob\n"}, {kGroupDesc, ""}}, -1,
                                      {"gid 101 is taken by group wheel"}});
}

TEST_F(UserFileSteps, AdministratorsOfACreatedGidAreRenamedOutOfTheWay)
{
    // Unlike gid 500 in the test above, 70000 makes the step move the group aside. It becomes
    // administrators1 with its gid and member alice intact, and a new administrators group takes
    // gid 101.
    WriteGroupFiles("#$_@GID__INDEX@_$70000$\nroot:x:0:\nusers:x:100:\nadministrators:x:70000:alice\n", "");
    RemoveGroupCache();
    ClearSyslog();
    ASSERT_EQ(UpdateAddAdminGroup(), 0);
    const std::string group = ReadFile(kUserFilesGroup);
    EXPECT_NE(group.find("administrators1:x:70000:alice\n"), std::string::npos) << group;
    EXPECT_NE(group.find("administrators:x:101:admin\n"), std::string::npos) << group;
    EXPECT_EQ(ReadFile("/etc/group_desc"), "administrators:System default admin group\n");

    // Every candidate name taken: no rename onto one of them.
    std::string full = "root:x:0:\nadministrators:x:70000:alice\n";
    // Takes the suffixes 1 to 1023 with gids 70001 to 71023. The name administrators1024 is still
    // free, yet the step must give up, so the search ends at 1023.
    for (int n = 1; n <= 1023; ++n)
        full += "administrators" + std::to_string(n) + ":x:" + std::to_string(70000 + n) + ":\n";
    WriteGroupFiles(full, "");
    RemoveGroupCache();
    ClearSyslog();
    EXPECT_EQ(UpdateAddAdminGroup(), -1);
    // The failure has to come before anything is written: neither a rename nor the new group may
    // appear.
    EXPECT_EQ(ReadFile(kUserFilesGroup), full);
    EXPECT_TRUE(SyslogContains("no free name for group administrators"));
}

TEST_F(UserFileSteps, GroupsLeaveGid102)
{
    // jimlegacy ends in the name of the group that moves, so a careless text replacement would
    // damage it. Its gid 65540 equals the index in the first line.
    WriteGroupFiles("#$_@GID__INDEX@_$65540$\nroot:x:0:\nusers:x:100:\nlegacy:x:102:alice,Bob\n"
                    "jimlegacy:x:65540:alice\n",
                    "");
    RemoveGroupCache();
    ASSERT_EQ(UPDTRenewGroupID(), 0);
    const std::string group = ReadFile(kUserFilesGroup);
    EXPECT_EQ(group.find(":x:102:"), std::string::npos) << group;
    // The leading newline ties the match to the start of a line; without it, jimlegacy would
    // satisfy the search too.
    EXPECT_NE(group.find("\nlegacy:x:"), std::string::npos) << group;
    // The group changes its number but keeps its members, in their order.
    EXPECT_NE(group.find(":alice,Bob\n"), std::string::npos) << group;
    EXPECT_NE(group.find("jimlegacy:x:65540:alice\n"), std::string::npos) << group;
    EXPECT_NE(group.find("users:x:100:\n"), std::string::npos) << group;
    const std::string once = group;
    // The first run changed gids, so the cache is dropped before the second one looks groups up
    // again.
    RemoveGroupCache();
    ASSERT_EQ(UPDTRenewGroupID(), 0);
    EXPECT_EQ(ReadFile(kUserFilesGroup), once);
}

TEST_F(UserFileSteps, UsersAndGroupsLeaveTheLegacyIds)
{
    // Only the group file is written here; the users, among them legacy and hidden, come from the
    // fixture.
    WriteGroupFiles("#$_@GID__INDEX@_$65540$\nroot:x:0:\nusers:x:100:\nlegacy:x:102:alice\n", "");
    RemoveUserCache();
    RemoveGroupCache();
    ClearSyslog();
    ASSERT_EQ(UpdateRenewUserGroupID(), 0);
    const std::string passwd = ReadFile("/etc/passwd");
    // The user on uid 1022 must move but keep the name legacy, while hidden stays on 1023.
    EXPECT_EQ(passwd.find(":x:1022:"), std::string::npos) << passwd;
    EXPECT_NE(passwd.find("\nlegacy:x:"), std::string::npos) << passwd;
    EXPECT_NE(passwd.find("\nhidden:x:1023:"), std::string::npos) << passwd;
    const std::string group = ReadFile(kUserFilesGroup);
    EXPECT_EQ(group.find(":x:102:"), std::string::npos) << group;
    // The second walk finds nothing on the legacy ids.
    const std::string smb = ReadFile("/usr/kivo/etc/private/smbpasswd");
    RemoveUserCache();
    RemoveGroupCache();
    ASSERT_EQ(UpdateRenewUserGroupID(), 0);
    EXPECT_EQ(ReadFile("/etc/passwd"), passwd);
    EXPECT_EQ(ReadFile(kUserFilesGroup), group);
    EXPECT_EQ(ReadFile("/usr/kivo/etc/private/smbpasswd"), smb);
}

TEST_F(UserFileSteps, SmbAdminUsersFollowTheSecurityMode)
{
    // Outside a domain the entry is there and empty.
    RunStepCaseTwice(UpdateAddAdminUsersToSmbConf,
                     {"workgroup", {{"/usr/kivo/etc/smb.conf", "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n"}},
                      {{"/usr/kivo/etc/smb.conf", "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n\tadmin users=\n"}}, 0});
    // Without a [global] section there is no place for the entry. The step fails instead of adding
    // a section, and the share stays as it was.
    RunStepCase(UpdateAddAdminUsersToSmbConf,
                {"no global section", {{"/usr/kivo/etc/smb.conf", "[homes]\n\tpath=/x\n"}},
                 {{"/usr/kivo/etc/smb.conf", "[homes]\n\tpath=/x\n"}}, -1,
                 {"Fail to add 'admin users' entry to smb.conf[0x"}});
}

TEST_F(UserFileSteps, RecycleBinSwitchLeavesTheDeviceSettings)
{
    const std::string kInfo = "/etc/kivoinfo.conf";
    // Once the step has dealt with the old switch it removes the key, and the neighbouring
    // hostname line stays.
    RunStepCaseTwice(UpdateRecycleBinConf, {"switched off",
                                            {{kInfo, "cifs_recycle_bin_enabled=\"no\"\nhostname=\"nas\"\n"}},
                                            {{kInfo, "hostname=\"nas\"\n"}}, 0});
    // A device without the key counts as already done, which is why the start-up walks can repeat
    // this step.
    RunStepCaseTwice(UpdateRecycleBinConf, {"no old switch", {{kInfo, "hostname=\"nas\"\n"}},
                                            {{kInfo, "hostname=\"nas\"\n"}}, 0});

    // A share that cannot take the switch (its volume is not there) keeps the
    // old switch for the next walk.
    WriteFile("/usr/kivo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n"
                                        "[old]\n\tpath=/volume5/old\n\tguest ok=no\n\twriteable=no\n");
    WriteFile(kInfo, "cifs_recycle_bin_enabled=\"yes\"\n");
    ClearSyslog();
    EXPECT_EQ(UpdateRecycleBinConf(), -1);
    EXPECT_TRUE(SyslogContains("Upgrade recycle bin conf failed. [0x"));
    // The switch may go only after success. Removing it on failure would lose the "yes" before the
    // share could take it.
    EXPECT_NE(ReadFile(kInfo).find("cifs_recycle_bin_enabled=\"yes\""), std::string::npos);
}

}  // namespace
