/*
 * Changes groups through KIVOGroupSet and KIVOSmmspGroupSet and checks what lands in the group
 * file, the descriptions, the share lists, the caches and the plug-ins' environment. Group builds
 * the record to store, and GroupLine reads the stored line back. The crash tests run one set whole
 * to learn the facts before and after it, then have it killed at its steps and require one of
 * those two states. The last test creates groups from several processes at once to show that no
 * gid is given twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "account_state.h"
#include "accounts_fixture.h"
#include "crash_points.h"
#include "devroot.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo::test {
namespace {

// A record of the name, gid and members; -1 lets the set choose or keep the id.
struct Group {
    PKIVOGROUP p = nullptr;
    Group(const char* name, int gid, std::vector<std::string> members)
    {
        std::vector<char*> m;
        // The pointers are taken from members_, not from the parameter, so the strings they point
        // to live as long as the Group. The pointer array m itself is gone when the constructor
        // ends.
        for (std::string& s : members_ = std::move(members))
            m.push_back(s.data());
        // No count is passed along, so a null pointer has to end the array.
        m.push_back(nullptr);
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(KIVOGroupAlloc2(&p, name, gid, m.data()), 0);
    }
    ~Group() { KIVOGroupFree(p); }
    std::vector<std::string> members_;
};

std::string GroupLine(const std::string& name)
{
    // The added newline lets the first line match like the others, and searching for newline, name
    // and colon keeps "staff" from finding "staffing". With "a:x:1:" and "b:x:2:" as the lines and
    // b as the name, at is 7 and the next newline is at 14, so 14 - 7 - 1 = 6 characters are
    // returned: "b:x:2:". If the last line has no newline, the length becomes huge and substr
    // stops at the end of the text.
    const std::string file = "\n" + ReadFile(SZF_GROUP);
    const size_t at = file.find("\n" + name + ":");
    return at == std::string::npos ? "" : file.substr(at + 1, file.find('\n', at + 1) - at - 1);
}

// Gives 0 only for a child that exited with 0. A child killed by a signal gives 128 plus its
// number, so SIGKILL (9) gives 137, and a failed wait gives -1.
int WaitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A "group_set" plug-in that keeps each phase's environment.
void InstallEnvPlugin()
{
    // The first argument is either the question for the module number, which is answered without
    // leaving a file, or the phase, which becomes the end of the file name:
    // /tmp/group_set.env--pre or --post.
    WriteFile("/usr/libexec/group_set/env",
              "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\nenv | sort > /tmp/group_set.env$1\n",
              0755);
    chmod("/usr/libexec/group_set", 0755);
}

class GroupSet : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        // A plug-in left by an earlier test would run in this one, and its old output could
        // satisfy a check that should fail.
        RemoveAll("/usr/libexec/group_set");
        RemoveAll("/tmp/group_set.env--pre");
        RemoveAll("/tmp/group_set.env--post");
    }
};

TEST_F(GroupSet, CreateChoosesTheNextFreeGid)
{
    InstallEnvPlugin();
    Group sales("Sales", -1, {"bob", "ghost"});
    ASSERT_EQ(KIVOGroupSet(nullptr, sales.p), 0) << std::hex << KVLIBCErrGet();
    // The default groups end at gid 65540, so -1 is turned into 65541, and the chosen id is
    // written back into the caller's record.
    EXPECT_EQ(sales.p->gid, 65541);
    EXPECT_EQ(GroupLine("Sales"), "Sales:x:65541:Bob") << "members that are users, as stored";
    // The first line of the file holds the last gid given out; with its newline it is exactly 24
    // characters long.
    EXPECT_EQ(ReadFile(SZF_GROUP).substr(0, 24), "#$_@GID__INDEX@_$65541$\n");
    const std::string pre = ReadFile("/tmp/group_set.env--pre"), post = ReadFile("/tmp/group_set.env--post");
    // Each wanted text ends in a newline so that it matches the whole value: "RESULT=0" alone
    // would also be found in a longer one.
    for (const char* want : {"RESULT=0\n", "ORIGIN_GROUP_NAME=\n", "GROUP_NAME=Sales\n"}) {
        EXPECT_NE(pre.find(want), std::string::npos) << want << pre;
        EXPECT_NE(post.find(want), std::string::npos) << want << post;
    }

    // Taken after Sales was created, so that the refused rename of staff to "sales" collides with
    // it in another case.
    const std::string before = ReadFile(SZF_GROUP);
    const struct {
        const char* old;
        const char* name;
        int gid;
        int err;
    } refused[] = {
        {nullptr, "STAFF", -1, ERR_GROUP_EXISTS},           // taken in another case
        {nullptr, "bad:name", -1, ERR_GROUP_INVALID_NAME},
        {nullptr, "-dash", -1, ERR_GROUP_INVALID_NAME},
        {"nosuch", "nosuch", -1, ERR_GROUP_NOT_FOUND},
        {"staff", "sales", -1, ERR_GROUP_EXISTS},           // a rename onto another group
        {"administrators", "admins", -1, ERR_GROUP_PROTECTED_GID},
        {"users", "users", -1, ERR_GROUP_PROTECTED_GID},
    };
    // A protected group is refused a new name, and "users" even a set under its own name; the
    // member change of administrators in ModifyKeepsTheStoredGid goes through.
    for (const auto& c : refused) {
        Group g(c.name, c.gid, {"alice"});
        // Clears the last error, so that the code read below comes from this call and not from the
        // case before.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOGroupSet(c.old, g.p), -1) << c.name;
        EXPECT_EQ(KVLIBCErrGet(), c.err) << c.name;
    }
    EXPECT_EQ(ReadFile(SZF_GROUP), before) << "nothing lost";
    EXPECT_EQ(KIVOGroupSet(nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(GroupSet, ModifyKeepsTheStoredGid)
{
    // The name finds the group in any case and -1 keeps its gid 101. The members are stored in the
    // order given.
    Group admins("administrators", -1, {"admin", "Bob"});
    ASSERT_EQ(KIVOGroupSet("Administrators", admins.p), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(GroupLine("administrators"), "administrators:x:101:admin,Bob");
    Group staff("staff", -1, {});
    ASSERT_EQ(KIVOGroupSet("staff", staff.p), 0);
    EXPECT_EQ(GroupLine("staff"), "staff:x:65540:");
    EXPECT_EQ(ReadFile(SZF_GROUP).substr(0, 24), "#$_@GID__INDEX@_$65540$\n") << "no id was chosen";
}

TEST(ReplaceGroupInList, WholeGroupItemsInAnyCase)
{
    // An item counts only if it starts with "@" and the rest is the whole name, so "@staffing",
    // "bob@staff" and plain "staff" stay as they are. The rest of the list keeps its order.
    const struct {
        const char* list;
        int ret;
        const char* out;
    } cases[] = {{"@staff,bob", 1, "@sales,bob"},
                 {"bob,@staff", 1, "bob,@sales"},
                 {"bob,@STAFF,ann", 1, "bob,@sales,ann"},
                 {"@staffing", 0, "@staffing"},
                 {"bob@staff", 0, "bob@staff"},
                 {"staff", 0, "staff"},
                 {"", 0, ""}};
    for (const auto& c : cases) {
        char* out = nullptr;
        ASSERT_EQ(ReplaceGrpInString(c.list, &out, "staff", "sales"), c.ret) << c.list;
        EXPECT_STREQ(out, c.out) << c.list;
        // Only a return of 1 hands over a new string to free. On 0, out is the input itself, here
        // a string literal that must not be freed.
        if (c.ret == 1)
            free(out);
        else
            EXPECT_EQ(out, c.list) << "unchanged lists are handed back";
    }
    char* out = nullptr;
    EXPECT_EQ(ReplaceGrpInString("@a", &out, nullptr, "b"), -1);
}

TEST_F(GroupSet, RenameFollowsIntoTheShares)
{
    // staffing begins with the name being renamed, so a replacement by prefix would damage share
    // c.
    WriteGroupFiles(DefaultGroupFile() + "staffing:x:65541:\n");
    auto share = [](const char* name, const char* lists) {
        return std::string("[") + name + "]\n\tpath=/volume1/" + name + "\n\tguest ok=no\n\twriteable=no\n" + lists;
    };
    WriteFile(SZF_SHARE_CONF, std::string("[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n") +
                                  share("a", "\twrite list=@staff,bob\n") + share("b", "\tread list=bob,@staff\n") +
                                  share("c", "\tinvalid users=@staffing\n"));
    Group sales("sales", -1, {"alice"});
    ASSERT_EQ(KIVOGroupSet("staff", sales.p), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(GroupLine("sales"), "sales:x:65540:alice");
    EXPECT_EQ(GroupLine("staff"), "");
    // The description has a colon of its own, so only the text before the first colon may change.
    EXPECT_EQ(ReadFile(SZF_GROUP_DESC), "sales:The staff: all of it\n");
    PKIVOSHARE s = nullptr;
    ASSERT_EQ(KIVOShareGet("a", &s), 0) << std::hex << KVLIBCErrGet() << ReadFile(SZF_SHARE_CONF);
    // The list was written with "bob" and comes back as "Bob", the case in which the user is
    // stored.
    EXPECT_STREQ(s->szRWList, "@sales,Bob");
    ASSERT_EQ(KIVOShareGet("b", &s), 0);
    EXPECT_STREQ(s->szROList, "Bob,@sales");
    ASSERT_EQ(KIVOShareGet("c", &s), 0);
    EXPECT_STREQ(s->szDenyList, "@staffing");
    KIVOShareFree(s);
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    EXPECT_NE(conf.find("@sales"), std::string::npos) << conf;
    // The comma is needed: "@staffing" rightly stays in share c and would match a search for
    // "@staff".
    EXPECT_EQ(conf.find("@staff,"), std::string::npos) << conf;

    // Its own name in another case: the stored case and the shares change.
    Group upper("Sales", -1, {"alice"});
    ASSERT_EQ(KIVOGroupSet("sales", upper.p), 0);
    EXPECT_EQ(GroupLine("Sales"), "Sales:x:65540:alice");
    s = nullptr;
    ASSERT_EQ(KIVOShareGet("a", &s), 0);
    EXPECT_STREQ(s->szRWList, "@Sales,Bob");
    KIVOShareFree(s);
}

TEST_F(GroupSet, SmmspMembers)
{
    // alice is listed twice in different cases. Both entries match "Alice", and the rename leaves
    // a single "legacy" in their place.
    WriteGroupFiles(DefaultGroupFile() + "smmsp:x:25:alice,ALICE,Bob\n");
    ASSERT_EQ(KIVOSmmspGroupSet("Alice", "legacy", KIVO_SMMSP_RENAME), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(GroupLine("smmsp"), "smmsp:x:25:legacy,Bob") << "renamed in any spelling, the gid kept";
    ASSERT_EQ(KIVOSmmspGroupSet("bob", nullptr, KIVO_SMMSP_DELETE), 0);
    // The first name is the member to replace or delete, the second the one to put in. Add
    // therefore needs the second, and rename needs both.
    ASSERT_EQ(KIVOSmmspGroupSet(nullptr, "alice", KIVO_SMMSP_ADD), 0);
    EXPECT_EQ(GroupLine("smmsp"), "smmsp:x:25:legacy,alice");
    EXPECT_EQ(KIVOSmmspGroupSet(nullptr, nullptr, KIVO_SMMSP_ADD), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOSmmspGroupSet("alice", nullptr, KIVO_SMMSP_RENAME), -1);
    // The default file has no smmsp line. Its time is moved 5 seconds ahead so that the rewrite
    // shows even within the same second.
    WriteGroupFiles();
    struct timeval tv[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    utimes(SZF_GROUP, tv);
    EXPECT_EQ(KIVOSmmspGroupSet(nullptr, "alice", KIVO_SMMSP_ADD), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_GROUP_NOT_FOUND) << "a missing group is not created";
}

TEST_F(GroupSet, AFailedSetStillTellsThePlugins)
{
    InstallEnvPlugin();
    // An immutable file cannot be replaced by a rename, even by root, so the set gets as far as
    // its last step on the file and fails there.
    ASSERT_EQ(kivo::test::Run("chattr +i /etc/group"), 0);
    Group staff("staff", -1, {"Bob"});
    EXPECT_EQ(KIVOGroupSet("staff", staff.p), -1);
    // Saved before the next command can change it. The check waits until the flag is off again,
    // because leaving the test early would keep /etc/group immutable for the tests that follow.
    const int err = KVLIBCErrGet();
    kivo::test::Run("chattr -i /etc/group");
    EXPECT_EQ(err, ERR_RENAME_FAILED);
    EXPECT_NE(ReadFile("/tmp/group_set.env--pre").find("RESULT=0\n"), std::string::npos);
    EXPECT_NE(ReadFile("/tmp/group_set.env--post").find("RESULT=-1\n"), std::string::npos);
    EXPECT_EQ(GroupLine("staff"), "staff:x:65540:alice,Bob") << "the file as it was";
    // The cache does not keep the change the file lacks.
    PKIVOGROUP g = nullptr;
    ASSERT_EQ(KIVOGroupGet("staff", &g), 0);
    EXPECT_STREQ(g->ppszMember[0], "alice");
    KIVOGroupFree(g);
}

TEST_F(GroupSet, PostPluginsMayReadGroups)
{
    // The lock files are there, as on a running device.
    ASSERT_EQ(KVLIBCFileLockCheckDir(), 0);
    // A reader of groups takes the account locks shared, here without
    // waiting: the set has let them go when its "--post" plug-ins run.
    WriteFile("/usr/libexec/group_set/reader",
              "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\n"
              "flock -s -n /tmp/lock/lock_pw flock -s -n /tmp/lock/lock_gr echo read >> /tmp/group_set.read$1\n",
              0755);
    chmod("/usr/libexec/group_set", 0755);
    // The script appends, so output from an earlier run would make two lines.
    RemoveAll("/tmp/group_set.read--pre");
    RemoveAll("/tmp/group_set.read--post");
    Group staff("staff", -1, {"Bob"});
    ASSERT_EQ(KIVOGroupSet("staff", staff.p), 0);
    EXPECT_EQ(ReadFile("/tmp/group_set.read--post"), "read\n");
    EXPECT_EQ(ReadFile("/tmp/group_set.read--pre"), "read\n");
}

// What the files say of the group's names: its line, its description and
// the share lists that name it.
std::set<std::string> GroupFacts(const std::vector<std::string>& names)
{
    // A fact is a line such as "group staff:x:65540:Bob" or "list docs/write list @staff". A name
    // found nowhere adds nothing, so two states can be compared as plain sets.
    std::set<std::string> f;
    const auto groups = LinesByName(SZF_GROUP), descs = LinesByName(SZF_GROUP_DESC);
    const auto lists = ShareLists();
    for (const std::string& n : names) {
        if (groups.count(n))
            f.insert("group " + groups.at(n));
        if (descs.count(n))
            f.insert("desc " + descs.at(n));
        for (const auto& [key, items] : lists)
            if (std::find(items.begin(), items.end(), "@" + n) != items.end())
                f.insert("list " + key + " @" + n);
    }
    return f;
}

// A group set killed before each of its name changes, judged by another
// process after the next account operation: the group file and the share
// lists are as before the set or as after it, and a group made with a
// freed name is named by no list.
class GroupSetCrash : public GroupSet {
protected:
    void SetUp() override
    {
        GroupSet::SetUp();
        WriteFile("/etc/kivoinfo.conf", ReadFile("/etc/kivoinfo.conf"));
        mem_ = std::make_unique<InMemoryFolders>(std::vector<std::string>{"/etc", "/usr/kivo/etc", "/tmp"});
        ASSERT_TRUE(mem_->Ok());
        // The files are written once the in-memory folders stand, so that they lie where the
        // snapshot is taken.
        WriteFile("/etc/TZ", "UTC0\n");
        WriteAccountFiles(DefaultLocalUsers());
        WriteGroupFiles();
        WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n"
                                  "[docs]\n\tpath=/volume1/docs\n\tguest ok=no\n\twriteable=no\n"
                                  "\twrite list=@staff,Bob\n\tread list=alice\n"
                                  "[pub]\n\tpath=/volume1/pub\n\tguest ok=no\n\twriteable=no\n"
                                  "\tinvalid users=@staff\n");
        // Current caches, as on a device in use.
        KIVOUserDBClose(KIVOUserDBOpen());
        KIVOGroupDBClose(KIVOGroupDBOpen());
        KIVOShareDBClose(KIVOShareDBOpen());
        // Taken last, so that each Restore also brings back the caches that the opens above have
        // brought up to date.
        snap_ = std::make_unique<TreeSnapshot>(std::vector<std::string>{"/etc", "/usr/kivo/etc", "/tmp"});
    }
    void TearDown() override
    {
        // Goes before the folders it was taken from, the reverse of SetUp.
        snap_.reset();
        mem_.reset();
    }

    void Sweep(const char* what, const std::function<int()>& op, const std::vector<std::string>& names,
               const std::vector<std::string>& mustAfter)
    {
        SCOPED_TRACE(what);
        snap_->Restore();
        const std::set<std::string> before = GroupFacts(names);
        // The whole run happens in a child, so that nothing the set leaves in memory reaches this
        // process.
        ASSERT_EQ(InChild(op), 0);
        const std::set<std::string> after = GroupFacts(names);
        for (const std::string& must : mustAfter)
            EXPECT_TRUE(after.count(must)) << "a whole run gives no \"" << must << "\"";
        // If both states were equal, the sweep could not tell a finished set from one that never
        // began.
        ASSERT_NE(before, after);
        // The judge answers in lines: "= " for a fact and "! " for a problem. KIVOGroupGet comes
        // first because the state is judged after the next account operation, and new groups are
        // made last because they change the files being judged.
        SweepAndJudge(
            what, [&] { snap_->Restore(); }, op,
            [&] {
                std::string out;
                PKIVOGROUP g = nullptr;
                if (KIVOGroupGet("users", &g) != 0)
                    out += "! the next operation failed\n";
                KIVOGroupFree(g);
                for (const std::string& f : GroupFacts(names))
                    out += "= " + f + "\n";
                for (const std::string& p : AccountProblems(true))
                    out += "! " + p + "\n";
                // A group made with a name the set freed is in no list.
                const auto groups = LinesByName(SZF_GROUP);
                for (const std::string& n : names) {
                    // The length 7 + n.size() covers "group ", the name and the colon, 12
                    // characters for "staff". Only names that were there before and are gone now
                    // count as freed; "sales" is passed over when the rename did not happen.
                    const bool wasThere = std::any_of(before.begin(), before.end(), [&](const std::string& f) {
                        return f.compare(0, 7 + n.size(), "group " + n + ":") == 0;
                    });
                    if (groups.count(n) || !wasThere)
                        continue;
                    Group fresh(n.c_str(), -1, {});
                    if (KIVOGroupSet(nullptr, fresh.p) != 0)
                        out += "! a new group " + n + " cannot be made\n";
                    // The new group has had no share set up for it, so a list that names it still
                    // holds the entry of the old one.
                    for (const std::string& f : GroupFacts({n}))
                        if (f.compare(0, 5, "list ") == 0)
                            out += "! a new group " + n + " is named: " + f + "\n";
                }
                return out;
            },
            before, after);
    }

    std::unique_ptr<InMemoryFolders> mem_;
    std::unique_ptr<TreeSnapshot> snap_;
};

TEST_F(GroupSetCrash, AKilledMemberChangeLeavesOneWholeGroupFile)
{
    Sweep("a member change",
          [] {
              Group staff("staff", -1, {"Bob"});
              return KIVOGroupSet("staff", staff.p) == 0 ? 0 : 1;
          },
          {"staff"}, {"group staff:x:65540:Bob"});
}

TEST_F(GroupSetCrash, AKilledRenameLeavesGroupAndSharesAgreeing)
{
    Sweep("a rename named in share lists",
          [] {
              // Both names are watched, so a state with both groups, with neither, or with lists
              // naming the other one equals neither allowed set.
              Group sales("sales", -1, {"alice", "Bob"});
              return KIVOGroupSet("staff", sales.p) == 0 ? 0 : 1;
          },
          {"staff", "sales"},
          {"group sales:x:65540:alice,Bob", "desc sales:The staff: all of it", "list docs/write list @sales",
           "list pub/invalid users @sales"});
}

TEST_F(GroupSet, ConcurrentCreatesGetDistinctGids)
{
    InMemoryFolders mem({"/etc", "/tmp"});
    ASSERT_TRUE(mem.Ok());
    WriteAccountFiles(DefaultLocalUsers());
    WriteGroupFiles();
    std::vector<pid_t> pids;
    for (int k = 0; k < 4; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < 50; ++i) {
                // Names such as p0g0 and p3g49 never repeat, so the processes compete only for the
                // gid.
                const std::string name = "p" + std::to_string(k) + "g" + std::to_string(i);
                Group g(name.c_str(), -1, {});
                failed += KIVOGroupSet(nullptr, g.p) != 0;
            }
            // The count of failures is at most 50 and fits an exit status. _exit leaves without
            // running destructors, so the child does not take down the folders the parent still
            // uses.
            _exit(failed);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids)
        EXPECT_EQ(WaitExit(pid), 0);
    std::set<int> gids;
    int created = 0;
    PKIVOGROUPDB db = KIVOGroupDBOpen();
    ASSERT_NE(db, nullptr);
    PKIVOGROUP g = nullptr;
    while (KIVOGroupDBGetByCursor(db, &g, KIVO_GROUP_LOCAL, 0) == 0) {
        // None of the default groups starts with "p". Both numbers are needed: two groups sharing
        // a gid would still count as 200 created but leave fewer than 200 ids in the set.
        if (g->szName[0] == 'p') {
            ++created;
            gids.insert(g->gid);
        }
    }
    KIVOGroupFree(g);
    KIVOGroupDBClose(db);
    EXPECT_EQ(created, 200);
    EXPECT_EQ(gids.size(), 200u);
}

}  // namespace
}  // namespace kivo::test
