/*
 * Looks groups up by name, gid, kind and member, and compares the answers with files that the
 * fixture and the tests write. Local groups come from the group file, domain groups from a name
 * service file that SetUp fills. Where a test asks whether the name service is visible, the checks
 * that need it come last, so a skip loses only those. List frees the string list it holds on every
 * way out of a scope, a failed ASSERT included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/time.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

// The calls get &p, so the destructor frees whatever list p points to when the scope ends. Copying
// a List would free the same list twice.
struct List {
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
    ~List() { KVLIBCSzListFree(p); }
};

class GroupLookup : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        // CORP\alice is in three domain groups, one of them with 50,000 members.
        std::string big = "CORP\\big:x:200003:CORP\\alice";
        // Each name adds 13 to 17 bytes with its comma, about 839,000 bytes in all. CORP\alice
        // stands first, which makes 50,001 members.
        for (int i = 0; i < 50000; ++i)
            big += ",CORP\\member" + std::to_string(i);
        // CORP\alice is not listed under domain users, yet GroupsOfAUser expects 200000 for her,
        // so that membership has to come from somewhere other than this line. 200004 names another
        // user and must stay out of her groups.
        WriteFile("/var/lib/extrausers/group", "CORP\\domain users:x:200000:\nCORP\\staff:x:200001:CORP\\alice\n" +
                                                   big + "\nCORP\\other:x:200004:bob@corp.example\n");
    }
};

TEST_F(GroupLookup, EnumerationByKind)
{
    WriteFile(SZF_SMB_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n");
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    // Only these two names are expected for the domain kind, though SetUp gives the name service
    // four groups.
    WriteFile(SZF_DOMAIN_GROUP, "CORP\\staff:1\nCORP\\domain users:2\n");
    // The lists are compared unsorted, so their order counts too: it ignores case, which puts CORP
    // between administrators and legacy, where byte order would put it first.
    const struct {
        int mask;
        std::vector<std::string> want;
    } cases[] = {{KIVO_GROUP_LOCAL, {"administrators", "legacy", "staff", "users"}},
                 {KIVO_GROUP_DOMAIN, {"CORP\\domain users", "CORP\\staff"}},
                 {KIVO_GROUP_LDAP, {}},
                 {KIVO_GROUP_ALL, {"administrators", "CORP\\domain users", "CORP\\staff", "legacy", "staff", "users"}}};
    for (const auto& c : cases) {
        List l;
        EXPECT_EQ(KIVOGroupEnum(&l.p, c.mask), static_cast<int>(c.want.size())) << c.mask;
        EXPECT_EQ(Items(l.p), c.want) << c.mask;
    }
    List l;
    EXPECT_EQ(KIVOGroupEnum(&l.p, 4), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(GroupLookup, GetInAnyCaseAndFromTheNameService)
{
    PKIVOGROUP g = nullptr;
    for (const char* name : {"staff", "STAFF", "sTaFf"}) {
        ASSERT_EQ(KIVOGroupGet(name, &g), 0) << name;
        EXPECT_STREQ(g->szName, "staff");
        EXPECT_EQ(g->gid, 65540);
        EXPECT_STREQ(g->ppszMember[0], "alice");
    }
    int gid = 0;
    ASSERT_EQ(KIVOGroupGetGID("Administrators", &gid), 0);
    EXPECT_EQ(gid, 101);
    EXPECT_EQ(KIVOGroupGet("nosuch", &g), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_GROUP_NOT_FOUND);
    KIVOGroupFree(g);
    // The free gets the pointer's value, so g still holds the old address and must be null before
    // &g is passed on.
    g = nullptr;
    EXPECT_EQ(KIVOGroupGet(nullptr, &g), -1);
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != szName)=[0]"));
    char name[64], pw[8];
    // Found is 1 here and in the getgrnam form, while KIVOGroupGet answers 0.
    ASSERT_EQ(KIVOGroupInfoGetgrgid(65540, name, sizeof name, pw, sizeof pw, nullptr), 1);
    EXPECT_STREQ(name, "staff");
    EXPECT_STREQ(pw, "x");
    EXPECT_EQ(KIVOGroupInfoGetgrgid(4000, name, sizeof name, nullptr, 0, nullptr), -1);

    if (!NameServiceVisible())
        GTEST_SKIP() << kNoNameService;
    // 50,000 members do not fit 64 KiB: the buffer grows.
    ASSERT_EQ(KIVOGroupGet("CORP\\big", &g), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(g->kind, KIVO_GROUP_DOMAIN);
    EXPECT_EQ(g->gid, 200003);
    int n = 0;
    // A null pointer ends ppszMember.
    while (g->ppszMember[n])
        ++n;
    EXPECT_EQ(n, 50001);
    EXPECT_EQ(KIVOGroupGet("CORP\\nosuch", &g), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_GROUP_NOT_FOUND);
    KIVOGroupFree(g);

    List members;
    ASSERT_EQ(KIVOGroupInfoGetgrnam("CORP\\staff", &gid, nullptr, 0, &members.p), 1);
    EXPECT_EQ(gid, 200001);
    EXPECT_EQ(Items(members.p), std::vector<std::string>{"CORP\\alice"});
}

TEST_F(GroupLookup, Members)
{
    List users;
    ASSERT_EQ(KIVOGroupListMember("USERS", &users.p), 0);
    EXPECT_EQ(Items(users.p), (std::vector<std::string>{"admin", "alice", "Bob", "guest", "legacy"}))
        << "every local user, whatever the group file says";
    // Bob leaves the system; the group file still names him.
    auto left = DefaultLocalUsers();
    left.pop_back();
    WriteAccountFiles(left);
    // A rewrite within the same second could leave a whole-second file time unchanged, so the time
    // is set 5 seconds ahead to make the change show.
    struct timeval tv[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    utimes("/etc/passwd", tv);
    List staff;
    ASSERT_EQ(KIVOGroupListMember("Staff", &staff.p), 0);
    EXPECT_EQ(Items(staff.p), std::vector<std::string>{"alice"});
    EXPECT_EQ(KIVOGroupListMember("nosuch", &staff.p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_GROUP_NOT_FOUND);
}

TEST_F(GroupLookup, GroupsOfAUser)
{
    // A local user's groups come from the group file the cache writes.
    List local;
    ASSERT_EQ(KIVOGroupInfoGetUserGroupList("alice", &local.p, 1), 0);
    std::vector<std::string> got = Items(local.p);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"administrators", "staff", "users"}));
    List none;
    EXPECT_EQ(KIVOGroupInfoGetUserGroupList("ghost", &none.p, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_USER_NOT_FOUND);

    if (!NameServiceVisible())
        GTEST_SKIP() << kNoNameService;
    PKVLIBSZHASH h = KVLIBCSzHashAlloc(512);
    ASSERT_EQ(KIVOGroupInfoGetUserGidHash("CORP\\alice", &h), 0);
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(512);
    KVLIBCSzHashEnumKey(h, &keys);
    got = Items(keys);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"200000", "200001", "200003"}));
    EXPECT_STREQ(KVLIBCSzHashGetValue(h, "200001"), "200001");
    KVLIBCSzHashRemoveAll(h);
    // With both flags 1 the hash leads from name to gid, found here by the upper-case name; with
    // both 0, further down, it leads from gid to name. The flags change together, so this does not
    // show which does what.
    ASSERT_EQ(KIVOGroupInfoGetUserGroupHash("CORP\\alice", &h, 1, 1), 0);
    EXPECT_STREQ(KVLIBCSzHashGetValue(h, "CORP\\STAFF"), "200001");
    EXPECT_STREQ(KVLIBCSzHashGetValue(h, "CORP\\DOMAIN USERS"), "200000");
    KVLIBCSzHashRemoveAll(h);
    ASSERT_EQ(KIVOGroupInfoGetUserGroupHash("CORP\\alice", &h, 0, 0), 0);
    EXPECT_STREQ(KVLIBCSzHashGetValue(h, "200003"), "CORP\\big");
    KVLIBCSzHashFree(h);
    KVLIBCSzListFree(keys);

    List names;
    ASSERT_EQ(KIVOGroupInfoGetUserGroupList("CORP\\alice", &names.p, 1), 0);
    got = Items(names.p);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"CORP\\big", "CORP\\domain users", "CORP\\staff"}));
}

}  // namespace
}  // namespace kivo::test
