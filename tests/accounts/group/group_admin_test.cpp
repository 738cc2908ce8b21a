/*
 * Checks who counts as an administrator, locally and in a domain, and how the "admin users" line
 * of the SMB configuration is read and written. Local answers come from the group file, while a
 * domain user is looked up in that line, directly or through a group, and the answer is kept in a
 * cache file. The domain tests replace the wbinfo tool with a shell script and create or remove
 * the winbindd pid file to switch between names from the domain and fixed ones. Account files must
 * be touched after a change, or the caches may go on using what they read before.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace kivo::test {
namespace {

// A new time each call, so the caches see every change within one second.
void Touch(const char* path)
{
    // Static, so the offset keeps growing across tests in the same process: the first call sets 5
    // seconds ahead, the next 10. A reset to zero could give two changes the same time.
    static int ahead = 0;
    ahead += 5;
    struct timeval tv[2] = {{time(nullptr) + ahead, 0}, {time(nullptr) + ahead, 0}};
    utimes(path, tv);
}

// Builds a cache value as the library stores it, the answer before the time: Entry(1, 5000) gives
// "1,5000".
std::string Entry(int answer, long long at)
{
    return std::to_string(answer) + "," + std::to_string(at);
}

class Admins : public AccountsTest {
protected:
    // A member of the domain CORP whose "admin users" names a group and a user;
    // CORP\dave is in the group.
    void Domain()
    {
        // The "@" marks a group. The three users cover the three outcomes: jane is named directly,
        // dave is a member of the named group, and erin has neither. The accounts live in the
        // extrausers files, so lookups find them when the name service is set up to read those.
        WriteFile(SZF_SHARE_CONF,
                  "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n\tadmin users=@CORP\\Domain Admins,CORP\\jane\n");
        WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
        WriteFile("/var/lib/extrausers/passwd", "CORP\\dave:x:200010:200000::/:/bin/sh\n"
                                                "CORP\\erin:x:200011:200000::/:/bin/sh\n"
                                                "CORP\\jane:x:200012:200000::/:/bin/sh\n");
        WriteFile("/var/lib/extrausers/group",
                  "CORP\\domain users:x:200000:\nCORP\\domain admins:x:200512:CORP\\dave\n");
    }
};

TEST_F(Admins, LocalAdministrators)
{
    // "admin" needs no lookup at all, not even a readable group file.
    WriteGroupFiles("staff:x:abc:alice\n");
    Touch(SZF_GROUP);
    for (const char* name : {"admin", "ADMIN", "Admin"})
        EXPECT_EQ(KIVOGroupIsAdminGroupMember(name), 1) << name;
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("alice"), -1) << "not knowing is no answer the last-administrator guard may take";

    WriteGroupFiles();
    Touch(SZF_GROUP);
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("ALICE"), 1);
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("Bob"), 0);
    EXPECT_EQ(KIVOGroupTotalValidLocalAdmin(), 2);
    EXPECT_FALSE(FileExists(SZF_CURRENT_ADMINS)) << "local answers are never cached";

    // alice's account expired on its day 1.
    auto users = DefaultLocalUsers();
    WriteAccountFiles(users);
    std::string shadow = ReadFile("/etc/shadow");
    // This text must equal the fixture's line for alice exactly; otherwise find returns npos and
    // replace throws. The eighth field is the expiry day counted from 1970, so 1 lies long in the
    // past and "admin" is the one valid administrator left.
    const std::string valid = "alice:$1$salt$hashalice:19000:0:99999:7:::";
    shadow.replace(shadow.find(valid), valid.size(), "alice:$1$salt$hashalice:19000:0:99999:7::1:");
    WriteFile("/etc/shadow", shadow, 0600);
    Touch("/etc/shadow");
    EXPECT_EQ(KIVOGroupTotalValidLocalAdmin(), 1);

    // The name "administrators" now belongs to gid 1001. The count is 0, and the error code tells
    // that the group itself was not there to be counted.
    WriteGroupFiles("users:x:100:\nadministrators:x:1001:alice\n");
    Touch(SZF_GROUP);
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("alice"), 0) << "only the group of gid 101 counts";
    EXPECT_EQ(KIVOGroupTotalValidLocalAdmin(), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_GROUP_PROTECTED_GID);
    EXPECT_EQ(KIVOGroupIsAdminGroupMemberEx(nullptr, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Admins, DomainAnswersAndTheirCache)
{
    Domain();
    // Placed before the skip because a name in the user list is matched without the name service.
    // The case of both domain and user is ignored.
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("corp\\JANE"), 1) << "named in the user list";
    if (!NameServiceVisible())
        GTEST_SKIP() << kNoNameService;
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("CORP\\dave"), 1) << "a member of an administrator group";
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("CORP\\erin"), 0);
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("CORP\\ghost"), -1) << "a user the domain does not know";
    char v[64];
    ASSERT_GT(KVLIBCFileGetKeyValue(SZF_CURRENT_ADMINS, "CORP\\erin", v, sizeof v, 0), 0);
    EXPECT_EQ(std::string(v).substr(0, 2), "0,");
    EXPECT_LE(KVLIBCFileGetKeyValue(SZF_CURRENT_ADMINS, "CORP\\ghost", v, sizeof v, 0), 0) << "-1 is not kept";

    // erin is no administrator; what the cache says decides while it is valid.
    const long long now = time(nullptr);
    // The planted answer 1 is wrong for erin, so getting it back proves that the cache was used.
    // An entry 100 seconds old is believed; one of 3601 seconds is too old, and one dated a day
    // ahead is refused too, or a changed clock could keep it alive.
    const struct {
        long long at;
        int want;
    } cases[] = {{now - 100, 1}, {now - 3601, 0}, {now + 86400, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(KVLIBCFileSetKeyValue(SZF_CURRENT_ADMINS, "CORP\\erin", Entry(1, c.at).c_str(), nullptr), 1);
        EXPECT_EQ(KIVOGroupIsAdminGroupMember("CORP\\erin"), c.want) << c.at - now;
    }
    ASSERT_EQ(KVLIBCFileSetKeyValue(SZF_CURRENT_ADMINS, "CORP\\erin", Entry(1, now - 10).c_str(), nullptr), 1);
    // The second argument 1 passes over the cache: an entry 10 seconds old would otherwise have
    // answered 1.
    EXPECT_EQ(KIVOGroupIsAdminGroupMemberEx("CORP\\erin", 1), 0) << "asked anew";
    ASSERT_GT(KVLIBCFileGetKeyValue(SZF_CURRENT_ADMINS, "CORP\\erin", v, sizeof v, 0), 0);
    EXPECT_EQ(std::string(v).substr(0, 2), "0,") << "and renewed";
    EXPECT_EQ(KIVOGroupIsAdminGroupMember("CORP\\erin"), 0);

    // Anyone may plant the file in /tmp: one that is not root's own and
    // closed to others is not believed, and is replaced.
    for (int planted = 0; planted < 2; ++planted) {
        // The entry is fresh, so its age cannot be what rejects it. The first pass leaves the file
        // writable by others, the second gives it to uid 1000; both must end in the true answer 0
        // and a file of root's.
        WriteFile(SZF_CURRENT_ADMINS, "CORP\\erin=" + Entry(1, now) + "\n", planted ? 0644 : 0666);
        if (planted) {
            ASSERT_EQ(chown(SZF_CURRENT_ADMINS, 1000, 1000), 0);
        }
        EXPECT_EQ(KIVOGroupIsAdminGroupMember("CORP\\erin"), 0) << planted;
        struct stat st;
        ASSERT_EQ(stat(SZF_CURRENT_ADMINS, &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 022, 0u);
    }
}

TEST_F(Admins, AdminUsersOfTheSmbConfiguration)
{
    WriteFile(SZF_SHARE_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=OFFICE\n"
                              "\tadmin users = @OFFICE\\Domain Admins,jane,,@OFFICE\\Backup Ops\n");
    // Entries with "@" go to the groups without that sign, the others to the users, in file order.
    // The gap between two commas becomes an empty user name, and "stale" shows that the output
    // lists are emptied first.
    PKVLIBSZLIST groups = KVLIBCSzListAlloc(512), users = KVLIBCSzListAlloc(512);
    KVLIBCSzListPush(&users, "stale");
    ASSERT_EQ(KIVOGroupDomainAdminListGet(&groups, &users), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(Items(groups), (std::vector<std::string>{"OFFICE\\Domain Admins", "OFFICE\\Backup Ops"}));
    EXPECT_EQ(Items(users), (std::vector<std::string>{"jane", ""}));
    EXPECT_EQ(KIVOGroupDomainAdminListGet(&groups, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    KVLIBCSzListFree(groups);
    KVLIBCSzListFree(users);
}

TEST_F(Admins, DefaultDomainAdministratorGroups)
{
    RemoveAll(SZF_WINBINDD_PID);
    char buf[1030];
    ASSERT_EQ(KIVOGroupGetDefaultDomainAdminGroup("OFFICE", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "@OFFICE\\Enterprise Admins,@OFFICE\\Domain Admins");
    // The text has 25 + 1 + 21 = 47 characters with the comma, and the terminating zero makes 48,
    // which is 2 * 6 + 36.
    EXPECT_EQ(KIVOGroupGetDefaultDomainAdminGroup("OFFICE", buf, 2 * 6 + 36), 0);
    EXPECT_EQ(KIVOGroupGetDefaultDomainAdminGroup("OFFICE", buf, 2 * 6 + 35), -1) << "one byte short";
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);

    // With the domain service running the names come from the domain.
    WriteFile(SZF_SHARE_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=OFFICE\n");
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    WriteFile(SZF_WINBINDD_PID, "1\n");
    // The script answers -D with the domain's SID and -s with the name for a SID ending in -512 or
    // -519. "Firm Admins" differs from the fixed name, which proves that the reply is used, and
    // the number after the name must not end up in the result.
    InstallFake(SZF_SMB_WBINFO, "case \"$1\" in\n"
                                "-D) echo 'SID               : S-1-5-21-7-8-9' ;;\n"
                                "-s) case \"$2\" in *-512) echo 'OFFICE\\Domain Admins 2' ;;\n"
                                "                *-519) echo 'OFFICE\\Firm Admins 2' ;; esac ;;\n"
                                "esac");
    ASSERT_EQ(KIVOGroupGetDefaultDomainAdminGroup("OFFICE", buf, sizeof buf), 0) << std::hex << KVLIBCErrGet();
    EXPECT_STREQ(buf, "@OFFICE\\Domain Admins,@OFFICE\\Firm Admins");
    // The 4 covers two "@" signs, the comma and the terminating zero: 20 + 18 + 4 = 42 bytes.
    const int exact = static_cast<int>(std::string("OFFICE\\Domain Admins").size() +
                                       std::string("OFFICE\\Firm Admins").size() + 4);
    EXPECT_EQ(KIVOGroupGetDefaultDomainAdminGroup("OFFICE", buf, exact), 0);
    EXPECT_EQ(KIVOGroupGetDefaultDomainAdminGroup("OFFICE", buf, exact - 1), -1);
    // When the tool fails the call fails too; it does not fall back to the fixed names.
    InstallFake(SZF_SMB_WBINFO, "exit 1");
    EXPECT_EQ(KIVOGroupGetDefaultDomainAdminGroup("OFFICE", buf, sizeof buf), -1);
    RemoveAll(SZF_WINBINDD_PID);
}

TEST_F(Admins, WritingAdminUsers)
{
    RemoveAll(SZF_WINBINDD_PID);
    WriteFile(SZF_SHARE_CONF, "[global]\n\tsecurity=user\n\tworkgroup=OFFICE\n\tadmin users=@old\n[data]\n\tpath=/volume1/data\n");
    ASSERT_EQ(KIVOGroupAddDomainAdminGroup(), 0);
    // Starts as "x" so that an empty result shows the value was really read. Outside a domain the
    // old administrators are cleared.
    char v[256] = "x";
    EXPECT_EQ(KVLIBCFileGetSectionValue(SZF_SHARE_CONF, "global", "admin users", v, sizeof v), 0);
    EXPECT_STREQ(v, "");
    EXPECT_NE(ReadFile(SZF_SHARE_CONF).find("[data]"), std::string::npos) << "other sections stay";

    WriteFile(SZF_SHARE_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=OFFICE\n");
    ASSERT_EQ(KIVOGroupAddDomainAdminGroup(), 0);
    ASSERT_EQ(KVLIBCFileGetSectionValue(SZF_SHARE_CONF, "global", "admin users", v, sizeof v), 0);
    EXPECT_STREQ(v, "@OFFICE\\Enterprise Admins,@OFFICE\\Domain Admins");

    // A name from the domain with a carriage return cannot add a line.
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    WriteFile(SZF_WINBINDD_PID, "1\n");
    // After the shell and printf have resolved the escapes, the name is followed by a line break
    // and a "[evil]" section. Written as it stands, it would open a new section in the
    // configuration, so the call must fail before it touches the file.
    InstallFake(SZF_SMB_WBINFO, "case \"$1\" in\n-D) echo 'SID : S-1-5-21-7' ;;\n"
                                "-s) printf 'OFFICE\\\\Admins\\r\\n[evil]\\npath=/ 2\\n' ;;\nesac");
    const std::string before = ReadFile(SZF_SHARE_CONF);
    EXPECT_EQ(KIVOGroupAddDomainAdminGroup(), -1);
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF), before);
    RemoveAll(SZF_WINBINDD_PID);

    WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup=OFFICE\n");
    EXPECT_EQ(KIVOGroupAddDomainAdminGroup(), -1) << "no security key";
}

}  // namespace
}  // namespace kivo::test
