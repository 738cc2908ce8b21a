/*
 * Checks group records and the Berkeley DB cache built from the group, description and domain
 * group files. Opening the cache rebuilds it when it is missing or out of date; set and delete
 * then change the open database, and a dump writes the result back to /etc/group and
 * /etc/group_desc. Many tests follow that path of open, change, dump and close, and read the text
 * files afterwards. Names are looked up by upper-case keys, and ids have records of their own, so
 * both have to stay in step when a group is renamed or removed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

// Frees the record at the end of the scope. Calls take &p and can replace the record, so pointers
// taken from it earlier must not be used after the next call.
struct Rec {
    PKIVOGROUP p = nullptr;
    ~Rec() { KIVOGroupFree(p); }
};

std::vector<std::string> Members(const KIVOGROUP* g)
{
    std::vector<std::string> v;
    // The array ends with a null pointer and has to exist even for a group without members, as the
    // loop reads its first slot at once.
    for (char** m = g->ppszMember; *m; ++m)
        v.push_back(*m);
    return v;
}

TEST(GroupRecord, UnpackTable)
{
    // A line needs exactly four fields, so one colon too few or too many is a bad format. Empty
    // member names and "nobody" are left out. An empty id is refused instead of being read as 0,
    // while -1 is accepted for a domain group.
    const struct {
        const char* text;
        int ret, err, gid;
        std::vector<std::string> members;
    } cases[] = {
        {"staff:x:65540:alice,,nobody,bob", 0, 0, 65540, {"alice", "bob"}},
        {"staff:x:65540:", 0, 0, 65540, {}},
        {"CORP\\staff:x:-1:", 0, 0, -1, {}},
        {"staff:x:abc:", -1, ERR_BAD_FORMAT, 0, {}},
        {"staff:x:65540", -1, ERR_BAD_FORMAT, 0, {}},
        {"staff:x:65540:a:b", -1, ERR_BAD_FORMAT, 0, {}},
        {"staff:x::", -1, ERR_BAD_FORMAT, 0, {}},
        {":x:65540:", -1, ERR_GROUP_INVALID_NAME, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Rec r;
        KVLIBCErrSet(0, nullptr, 0);
        ASSERT_EQ(KIVOGroupDBUnpack(c.text, &r.p), c.ret);
        if (c.ret != 0) {
            EXPECT_EQ(KVLIBCErrGet(), c.err);
            continue;
        }
        EXPECT_EQ(r.p->gid, c.gid);
        EXPECT_EQ(Members(r.p), c.members);
    }
    // The kind follows from the name: a backslash makes a domain group, an "@" an LDAP group. Both
    // have the id -1 here, so the id cannot be what tells them apart.
    Rec k;
    ASSERT_EQ(KIVOGroupDBUnpack("CORP\\staff:x:-1:", &k.p), 0);
    EXPECT_EQ(k.p->kind, KIVO_GROUP_DOMAIN);
    ASSERT_EQ(KIVOGroupDBUnpack("staff@corp.example:x:-1:", &k.p), 0);
    EXPECT_EQ(k.p->kind, KIVO_GROUP_LDAP);
}

TEST(GroupRecord, NameRule)
{
    // The limit is 15 characters: the row ending in "o" passes and the one ending in "p" has 16.
    // The row of accented letters takes two bytes for each in UTF-8 and still passes, so
    // characters are counted and not bytes. A space is allowed inside a name but not at its ends,
    // and "." and ".." are refused while "..." is not.
    const struct {
        const char* name;
        int valid;
    } cases[] = {{"Sales Team", 1},       {"ventes-été", 1},       {" staff", 0},  {"-staff", 0},
                 {"staff ", 0},           {"abcdefghijklmnop", 0}, {"abcdefghijklmno", 1},
                 {"a/b", 0},              {"a:b", 0},              {"a\\b", 0},    {"a@b", 0},
                 {"", 0},                 {"éééééééééééééé", 1},   {".", 0},
                 {"..", 0},               {"...", 1},              {".x", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(BlKVLIBIsGroupName(c.name), c.valid) << c.name;
    EXPECT_EQ(BlKVLIBIsGroupName(nullptr), 0);
}

TEST(GroupRecord, RewriteRefusesItsOwnStrings)
{
    Rec r;
    char a[] = "alice", n[] = "nobody", e[] = "";
    char* m[] = {a, n, e, nullptr};
    ASSERT_EQ(KIVOGroupAlloc2(&r.p, "staff", 65540, m), 0);
    EXPECT_EQ(Members(r.p), std::vector<std::string>{"alice"});
    // Name and members may not point into the record being rewritten, because the rewrite could
    // overwrite or free them while they are copied. The refusal comes before any change, so the
    // record still reads "staff".
    EXPECT_EQ(KIVOGroupAlloc2(&r.p, r.p->szName, 1, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOGroupAlloc2(&r.p, "other", 1, r.p->ppszMember), -1);
    EXPECT_STREQ(r.p->szName, "staff") << "unchanged";
    // A name much longer than the old one has to fit after the rewrite. At 200 characters it also
    // shows that the length rule for group names is not applied at this level.
    const std::string longName(200, 'g');
    ASSERT_EQ(KIVOGroupAlloc2(&r.p, longName.c_str(), 7, m), 0);
    EXPECT_EQ(r.p->szName, longName);
    EXPECT_EQ(r.p->gid, 7);
}

class GroupCache : public AccountsTest {
protected:
    // ASSERT macros need a function that returns void, so this helper can merely record the
    // failure; callers check for null again before they use the handle.
    PKIVOGROUPDB Open()
    {
        PKIVOGROUPDB db = KIVOGroupDBOpen();
        EXPECT_NE(db, nullptr) << std::hex << KVLIBCErrGet();
        return db;
    }
    // Gives -1 when the record is missing or is not four bytes long. The value is copied out with
    // memcpy because the returned buffer is raw bytes, and that buffer belongs to the caller, who
    // must free it.
    static int32_t CurrentGid(PKIVOGROUPDB db)
    {
        void* p = nullptr;
        size_t cb = 0;
        int32_t v = -1;
        if (KVLIBCBdbGet(db->pGRPGID, SZK_GROUPDB_CURRENT_GID, 12, &p, &cb) == 0 && cb == 4)
            std::memcpy(&v, p, 4);
        KVLIBCBdbFree(p);
        return v;
    }
    static void SetCurrentGid(PKIVOGROUPDB db, int32_t v)
    {
        KVLIBCBdbDelete(db->pGRPGID, SZK_GROUPDB_CURRENT_GID, 12);
        ASSERT_EQ(KVLIBCBdbSet(db->pGRPGID, SZK_GROUPDB_CURRENT_GID, 12, &v, 4), 0);
    }
    static void TakeGid(PKIVOGROUPDB db, unsigned gid)
    {
        char key[32];
        // Padding with zeros makes the byte order of the keys equal to the order of the numbers:
        // 70001 becomes "0000000000070001". The length 17 includes the terminating zero.
        std::snprintf(key, sizeof key, "%016u", gid);
        ASSERT_EQ(KVLIBCBdbSet(db->pGRPGID, key, 17, "X", 2), 0);
    }
};

TEST_F(GroupCache, FreeGid)
{
    PKIVOGROUPDB db = Open();
    ASSERT_NE(db, nullptr);
    int gid = 0;
    // The range is 65536 to 95536 and the search starts one above the current id. From 95536 it
    // therefore wraps to 65536, and from 70000 with 70001 taken it arrives at 70002.
    SetCurrentGid(db, 95536);
    ASSERT_EQ(KIVOGroupGetFreeGid(db, &gid), 0);
    EXPECT_EQ(gid, 65536) << "after the last id it starts again at the first";
    SetCurrentGid(db, 70000);
    TakeGid(db, 70001);
    ASSERT_EQ(KIVOGroupGetFreeGid(db, &gid), 0);
    EXPECT_EQ(gid, 70002);
    SetCurrentGid(db, 12);
    ASSERT_EQ(KIVOGroupGetFreeGid(db, &gid), 0);
    EXPECT_EQ(gid, 65536) << "a current id outside the range starts at the first";
    // Takes all 30001 ids of the range. Starting in the middle at 80000, the search has to stop
    // after one full round and report that nothing is free.
    for (unsigned g = 65536; g <= 95536; ++g)
        TakeGid(db, g);
    SetCurrentGid(db, 80000);
    EXPECT_EQ(KIVOGroupGetFreeGid(db, &gid), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_GROUP_NO_FREE_GID);
    KIVOGroupDBClose(db);
}

TEST_F(GroupCache, DeleteProtectionAndSharedGid)
{
    // "twin" shares gid 65540 with staff. Deleting it must not take away the id record that staff
    // still needs, or staff would be missing from the dump.
    WriteGroupFiles(DefaultGroupFile() + "twin:x:65540:Bob\n");
    PKIVOGROUPDB db = Open();
    ASSERT_NE(db, nullptr);
    // Protection is not a plain limit on the id: gid 102 of legacy may be deleted, while 100, 101
    // and 1000 may not.
    const struct {
        const char* key;
        int ret, err;
    } cases[] = {{"ADMINISTRATORS", -1, ERR_GROUP_PROTECTED_GID},
                 {"SYSGRP", -1, ERR_GROUP_PROTECTED_GID},
                 {"USERS", -1, ERR_GROUP_PROTECTED_GID},
                 {"LEGACY", 0, 0},
                 {"TWIN", 0, 0},
                 {"NOSUCH", -1, ERR_GROUP_NOT_FOUND}};
    for (const auto& c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOGroupDBDelete(db, c.key, static_cast<int>(std::strlen(c.key))), c.ret) << c.key;
        if (c.ret != 0) {
            EXPECT_EQ(KVLIBCErrGet(), c.err) << c.key;
        }
    }
    ASSERT_EQ(KIVOGroupDBDump(db), 0) << std::hex << KVLIBCErrGet();
    KIVOGroupDBClose(db);
    const std::string group = ReadFile("/etc/group");
    EXPECT_NE(group.find("\nstaff:x:65540:alice,Bob\n"), std::string::npos) << "the other group of the gid stays";
    EXPECT_EQ(group.find("twin"), std::string::npos);
    EXPECT_EQ(group.find("legacy"), std::string::npos);
}

TEST_F(GroupCache, SetKeepsTheIdOfSystemGroupsButNotOfUsers)
{
    PKIVOGROUPDB db = Open();
    ASSERT_NE(db, nullptr);
    Rec g;
    char a[] = "Bob";
    char* m[] = {a, nullptr};
    // The record spells the name with a capital A. The key stays the same, so this is a change of
    // members and spelling, not a rename, and it is accepted.
    ASSERT_EQ(KIVOGroupAlloc2(&g.p, "Administrators", 101, m), 0);
    ASSERT_EQ(KIVOGroupDBSet(db, "ADMINISTRATORS", 14, g.p), 0) << std::hex << KVLIBCErrGet();
    // Refused although name and id are unchanged and just the members differ: the group "users"
    // cannot be set at all through this call.
    ASSERT_EQ(KIVOGroupAlloc2(&g.p, "users", 100, m), 0);
    EXPECT_EQ(KIVOGroupDBSet(db, "USERS", 5, g.p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_GROUP_PROTECTED_GID);
    ASSERT_EQ(KIVOGroupAlloc2(&g.p, "renamed", 101, m), 0);
    EXPECT_EQ(KIVOGroupDBSet(db, "ADMINISTRATORS", 14, g.p), -1) << "a system group keeps its name";
    // A rename keeps the description under the new name.
    ASSERT_EQ(KIVOGroupAlloc2(&g.p, "sales", 65540, m), 0);
    // The key is the old name and the record holds the new one, so the entry under STAFF has to
    // disappear along with the rename.
    ASSERT_EQ(KIVOGroupDBSet(db, "STAFF", 5, g.p), 0);
    ASSERT_EQ(KIVOGroupDBDump(db), 0);
    KIVOGroupDBClose(db);
    const std::string group = ReadFile("/etc/group");
    EXPECT_NE(group.find("\nAdministrators:x:101:Bob\n"), std::string::npos) << group;
    EXPECT_NE(group.find("\nsales:x:65540:Bob\n"), std::string::npos) << group;
    // Six groups and the index line make seven. A leftover record of the old name or id would add
    // an eighth line.
    EXPECT_EQ(std::count(group.begin(), group.end(), '\n'), 7) << "no id record twice";
    EXPECT_EQ(ReadFile("/etc/group_desc"), "sales:The staff: all of it\n");
}

TEST_F(GroupCache, WalkOfLocalGroups)
{
    WriteGroupFiles(DefaultGroupFile() + "ADMINISTRATORS2:x:1001:\nbig:x:70000:\n");
    WriteFile(SZF_SMB_CONF, "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n");
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    WriteFile(SZF_DOMAIN_GROUP, "CORP\\staff:1\n");
    PKIVOGROUPDB db = Open();
    ASSERT_NE(db, nullptr);
    // Without showAll the walk hides gids 0, 1000 and 1001 but keeps 100, 101 and 102 and the ids
    // from 65536 up. The order is that of the upper-case keys, which is why "ADMINISTRATORS2"
    // stands between "administrators" and "big".
    const struct {
        int mask, showAll;
        std::vector<std::string> want;
    } cases[] = {{KIVO_GROUP_LOCAL, 0, {"administrators", "big", "legacy", "staff", "users"}},
                 {KIVO_GROUP_DOMAIN, 0, {"CORP\\staff"}},
                 {KIVO_GROUP_LOCAL, 1,
                  {"administrators", "ADMINISTRATORS2", "big", "legacy", "root", "staff", "sysgrp", "users"}}};
    for (const auto& c : cases) {
        // The position of the walk belongs to the handle, so a row opens its own to begin at the
        // first record again.
        PKIVOGROUPDB walk = Open();
        Rec g;
        std::vector<std::string> got;
        while (KIVOGroupDBGetByCursor(walk, &g.p, c.mask, c.showAll) == 0)
            got.push_back(g.p->szName);
        // The loop stops at any result other than 0; this code tells the regular end from a
        // failure halfway.
        EXPECT_EQ(KVLIBCErrGet(), ERR_DB_CURSOR_END);
        EXPECT_EQ(got, c.want) << c.mask << " " << c.showAll;
        KIVOGroupDBClose(walk);
    }
    KIVOGroupDBClose(db);
}

TEST_F(GroupCache, BuildOfTheGroupFile)
{
    // The number in the index line is used when it is closed by "$" and lies in the id range.
    // Otherwise the highest group id in the file takes its place: 50000 is too low, so 80000 from
    // "big" is used.
    const struct {
        std::string file;
        int32_t currentGid;  // -1: the build fails with 0x4000
    } cases[] = {
        {"#$_@GID__INDEX@_$70000$\nstaff:x:65540:alice\nbig:x:80000:\n", 70000},
        {"#$_@GID__INDEX@_$50000$\nstaff:x:65540:alice\nbig:x:80000:\n", 80000},  // out of range: the highest
        {"staff:x:65540:alice\nbig:x:80000:\n", 80000},                           // no index line
        {"#$_@GID__INDEX@_$70000\nstaff:x:65540:\n", 65540},                      // not closed
        {"staff:x:abc:alice\n", -1},
        {"staff:x::alice\n", -1},
        {"root:x:0:alice\nshort:x\nstaff:x:65540:\n", 65540},  // gid 0 taken, two fields skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteGroupFiles(c.file);
        // Without the old cache the open has to build a new one from the file just written.
        RemoveGroupCache();
        KVLIBCErrSet(0, nullptr, 0);
        PKIVOGROUPDB db = KIVOGroupDBOpen();
        if (c.currentGid < 0) {
            // One id that is no number fails the whole build, whereas a line with too few fields
            // is passed over.
            EXPECT_EQ(db, nullptr);
            EXPECT_TRUE(SyslogContains("group db is still not ready after rebuild"));
            continue;
        }
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(CurrentGid(db), c.currentGid);
        KIVOGroupDBClose(db);
    }
    // Index 6 is the last row, whose file is the one still on disk. It has to follow when rows are
    // added at the end.
    EXPECT_EQ(ReadFile("/etc/group"), cases[6].file) << "a build changes no file";
}

TEST_F(GroupCache, MembersWhoAreNoUsersLeaveAtTheNextBuildAndDump)
{
    // "ghost" has no account, "NOBODY" is dropped in any case of letters, and "ALICE" repeats
    // "alice". The first spelling is the one that stays.
    WriteGroupFiles(DefaultGroupFile() + "club:x:65541:ghost,alice,NOBODY,ALICE\n");
    PKIVOGROUPDB db = Open();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(KIVOGroupDBDump(db), 0);
    KIVOGroupDBClose(db);
    EXPECT_NE(ReadFile("/etc/group").find("\nclub:x:65541:alice\n"), std::string::npos) << ReadFile("/etc/group");
}

TEST_F(GroupCache, DumpKeepsModesAndPassesTheCheckers)
{
    chmod("/etc/group", 0644);
    RemoveAll("/etc/group_desc");  // a device without descriptions yet
    // Under this mask a plainly created file would end up as 0600. The mask holds for the whole
    // process, so it is put back once the dump is done.
    const mode_t old = umask(077);
    PKIVOGROUPDB db = Open();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(KIVOGroupDBDump(db), 0) << std::hex << KVLIBCErrGet();
    KIVOGroupDBClose(db);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat("/etc/group", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat("/etc/group_desc", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file readable by every lookup under any umask";
    // gid order, the index line first.
    EXPECT_EQ(ReadFile("/etc/group"), "#$_@GID__INDEX@_$65540$\nroot:x:0:\nusers:x:100:\n"
                                      "administrators:x:101:admin,alice\nlegacy:x:102:\nsysgrp:x:1000:\n"
                                      "staff:x:65540:alice,Bob\n");
    std::string out;
    WriteFile("/etc/gshadow", "");
    // The checker knows no index line; everything else must satisfy it.
    EXPECT_EQ(kivo::test::Run("grep -v '^#' /etc/group > /tmp/group.check && grpck -r /tmp/group.check 2>&1", &out),
              0)
        << out;
    // getent reads the real file with its index line, so this shows that the system's own lookup
    // is not disturbed by it.
    EXPECT_EQ(kivo::test::Run("getent group staff", &out), 0);
    EXPECT_EQ(out, "staff:x:65540:alice,Bob\n");
}

TEST_F(GroupCache, Currency)
{
    struct stat st;
    // A rebuild puts a new file in place, so a changed inode stands for a rebuild and an equal one
    // for a cache that was kept.
    auto inode = [&] {
        stat("/tmp/.db.group.name.2661", &st);
        return st.st_ino;
    };
    PKIVOGROUPDB db = Open();
    ASSERT_NE(db, nullptr);
    // The dump changes /etc/group after the cache was built. It must leave the cache marked as
    // current, or the next open would take its own output for a foreign change.
    ASSERT_EQ(KIVOGroupDBDump(db), 0);
    KIVOGroupDBClose(db);
    const ino_t built = inode();
    db = Open();
    KIVOGroupDBClose(db);
    EXPECT_EQ(inode(), built) << "no rebuild after a dump";

    // Five seconds ahead makes the file newer than the cache even if both were written within the
    // same second.
    struct timeval tv[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    utimes("/etc/group_desc", tv);
    db = Open();
    KIVOGroupDBClose(db);
    const ino_t afterDesc = inode();
    EXPECT_NE(afterDesc, built) << "a touched description file rebuilds";

    // The id database is cut, but the inode watched is that of the name database: a broken part
    // causes the whole set to be rebuilt.
    ASSERT_EQ(truncate("/tmp/.db.group.id.2661", 8192), 0);
    db = Open();
    KIVOGroupDBClose(db);
    EXPECT_EQ(inode(), afterDesc) << "8192 bytes are a whole tree";
    ASSERT_EQ(truncate("/tmp/.db.group.id.2661", 8191), 0);
    db = Open();
    KIVOGroupDBClose(db);
    EXPECT_NE(inode(), afterDesc) << "8191 bytes are not";

    chmod("/tmp/.db.group.desc.2661", 0666);
    db = Open();
    ASSERT_NE(db, nullptr);
    KIVOGroupDBClose(db);
    ASSERT_EQ(stat("/tmp/.db.group.desc.2661", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a cache file others can write is replaced";
}

TEST_F(GroupCache, DomainGroupsOnlyWhileSmbRuns)
{
    WriteFile(SZF_SMB_CONF, "[global]\n\tsecurity=ads\n\trealm=CORP.EXAMPLE\n\tworkgroup=CORP\n");
    // Lines as the device's tools write them, and as Samba's net ("sales")
    // and wbinfo ("CORP\\dev") print them.
    WriteFile(SZF_DOMAIN_GROUP, "CORP\\staff:1\nlocalname:2\nsales\nCORP\\dev\n\n");
    for (const char* run : {"no", "yes"}) {
        WriteFile("/etc/kivoinfo.conf", std::string("runsamba=\"") + run + "\"\n");
        // Forces a build under the new setting, so the second round cannot be answered from the
        // first one's cache.
        RemoveGroupCache();
        PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
        ASSERT_GE(KIVOGroupEnum(&l, KIVO_GROUP_DOMAIN), 0);
        std::vector<std::string> names = Items(l);
        // Sorted here because the comparison is about which names appear, not about their order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, std::string(run) == "yes" ? (std::vector<std::string>{"CORP\\dev", "CORP\\sales", "CORP\\staff"})
                                                   : std::vector<std::string>{})
            << run;
        KVLIBCSzListFree(l);
    }
    // A fresh list that did not change since the build asks for nothing; a
    // changed one rebuilds.
    EXPECT_EQ(KIVOGroupDBDomainRebuild(0), 0);
    WriteFile(SZF_DOMAIN_GROUP, "CORP\\staff:1\nCORP\\sales:1\n");
    struct timeval tv[2] = {{time(nullptr) + 2, 0}, {time(nullptr) + 2, 0}};
    utimes(SZF_DOMAIN_GROUP, tv);
    // Returns 1 for a rebuild and 0 for nothing to do. The new file no longer lists dev, so two
    // groups are left to count.
    EXPECT_EQ(KIVOGroupDBDomainRebuild(0), 1);
    PKVLIBSZLIST l = KVLIBCSzListAlloc(512);
    ASSERT_EQ(KIVOGroupEnum(&l, KIVO_GROUP_DOMAIN), 2);
    KVLIBCSzListFree(l);
}

}  // namespace
}  // namespace kivo::test
