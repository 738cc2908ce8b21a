#include <gtest/gtest.h>

#include <db_185.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kvlib_bdb.h"
#include "kvlib_error.h"
#include "share_fixture.h"

namespace kivo::test {
namespace {

class ShareCache : public ShareTest {};

struct DbClose {
    void operator()(PKIVOSHAREDB p) const
    {
        if (p)
            KIVOShareDBClose(p);
    }
};
using Db = std::unique_ptr<KIVOSHAREDB, DbClose>;

Db Open()
{
    return Db(KIVOShareDBOpen());
}

std::vector<std::string> Walk(PKIVOSHAREDB db, int* pEnd = nullptr)
{
    std::vector<std::string> names;
    PKIVOSHARE p = nullptr;
    while (KIVOShareDBCursorGet(db, &p) == 0)
        names.push_back(p->szName);
    if (pEnd)
        *pEnd = KVLIBCErrGet();
    KIVOShareFree(p);
    return names;
}

TEST_F(ShareCache, FirstOpenBuildsAndRenamesIntoPlace)
{
    ASSERT_FALSE(FileExists(SZF_SHARE_DB));
    ClearSyslog();
    Db db = Open();
    ASSERT_TRUE(db) << std::hex << KVLIBCErrGet();
    struct stat st;
    ASSERT_EQ(stat(SZF_SHARE_DB, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GE(st.st_size, 8192);
    // The build file of this process went into place.
    EXPECT_FALSE(FileExists(std::string(SZF_SHARE_DB_TMP) + "." + std::to_string(getpid())));
    int end = 0;
    EXPECT_EQ(Walk(db.get(), &end), (std::vector<std::string>{"data", "public"}));
    EXPECT_EQ(end, ERR_DB_CURSOR_END);
}

// A record set straight into the cache leaves it vouching for nothing until
// a writer stamps it again: here with smb.conf's own time, as a dump of the
// same smb.conf would.
void StampCurrent(PKIVOSHAREDB db)
{
    struct stat st;
    ASSERT_EQ(stat(SZF_SHARE_CONF, &st), 0);
    ASSERT_EQ(KVLIBCBdbConfSyncTimeSet(db->pDb, st.st_mtime), 0);
    ASSERT_EQ(KVLIBCBdbSync(db->pDb), 0);
}

// A record set straight into a current cache, which a rebuild from smb.conf drops.
void Mark(PKIVOSHAREDB db)
{
    Fields f{"marker", "", "/volume1/marker"};
    KIVOSHARE r = f.Record();
    ASSERT_EQ(KIVOShareDBSet(db, nullptr, &r), 0);
    StampCurrent(db);
}

bool Has(PKIVOSHAREDB db, const char* name)
{
    PKIVOSHARE p = nullptr;
    const bool ok = KIVOShareDBGet(db, name, &p) == 0;
    KIVOShareFree(p);
    return ok;
}

TEST_F(ShareCache, SizeRuleAndTouchedConfiguration)
{
    Mark(Open().get());
    Db db = Open();
    EXPECT_TRUE(Has(db.get(), "marker")) << "a current cache is kept";
    struct stat st;
    ASSERT_EQ(stat(SZF_SHARE_DB, &st), 0);
    EXPECT_EQ(st.st_size, 8192) << "so 8192 bytes are compared by time";
    db.reset();

    // A smaller database is no cache of this system: rebuilt.
    RemoveShareCache();
    BTREEINFO small = {};
    small.psize = 1024;
    DB* raw = dbopen(SZF_SHARE_DB, O_RDWR | O_CREAT, 0600, DB_BTREE, &small);
    ASSERT_NE(raw, nullptr);
    raw->close(raw);
    ASSERT_EQ(stat(SZF_SHARE_DB, &st), 0);
    ASSERT_LT(st.st_size, 8192);
    ClearSyslog();
    db = Open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(SyslogContains("st_size(/tmp/.db.kivoshare.2661)=" + std::to_string(st.st_size) +
                               ", so rebuild db."));
    EXPECT_TRUE(Has(db.get(), "data"));
    Mark(db.get());
    db.reset();

    // Cut to 8191 bytes it cannot even be opened: rebuilt as well.
    ASSERT_EQ(truncate(SZF_SHARE_DB, 8191), 0);
    db = Open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(Has(db.get(), "data"));
    EXPECT_FALSE(Has(db.get(), "marker"));
    Mark(db.get());
    db.reset();

    WriteFile(SZF_SHARE_CONF, ReadFile(SZF_SHARE_CONF) + ShareSection("added", "/volume1/added"));
    ShiftMtime(SZF_SHARE_CONF, -10);
    db = Open();
    EXPECT_TRUE(Has(db.get(), "added")) << "a touched smb.conf rebuilds";
    EXPECT_FALSE(Has(db.get(), "marker"));
}

TEST_F(ShareCache, AnotherProcessSeesTheDeprecatedMarkAndReopens)
{
    Open();
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = fork();
    if (pid == 0) {
        PKIVOSHAREDB db = KIVOShareDBOpen();
        char c = db ? 'o' : 'x';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        // The file under this handle was replaced meanwhile.
        const int r = KIVOShareDBCheckAndRebuild(&db);
        PKIVOSHARE p = nullptr;
        const int got = KIVOShareDBGet(db, "added", &p);
        _exit(r == 1 && got == 0 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'o');
    WriteFile(SZF_SHARE_CONF, ReadFile(SZF_SHARE_CONF) + ShareSection("added", "/volume1/added"));
    ShiftMtime(SZF_SHARE_CONF, 5);
    const ino_t old = Inode(SZF_SHARE_DB);
    ASSERT_TRUE(Open());
    EXPECT_NE(Inode(SZF_SHARE_DB), old);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

TEST_F(ShareCache, NamesAnyCaseCreateAndReplace)
{
    Db db = Open();
    ASSERT_TRUE(db);
    PKIVOSHARE p = nullptr;
    ASSERT_EQ(KIVOShareDBGet(db.get(), "PUBLIC", &p), 0);
    EXPECT_STREQ(p->szName, "public");
    ShareRec owner(p);

    Fields f{"Public", "new", "/volume1/public"};
    KIVOSHARE r = f.Record();
    EXPECT_EQ(KIVOShareDBSet(db.get(), nullptr, &r), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_EXISTS);
    ASSERT_EQ(KIVOShareDBSet(db.get(), "public", &r), 0);
    p = owner.release();
    ASSERT_EQ(KIVOShareDBGet(db.get(), "public", &p), 0);
    owner.reset(p);
    EXPECT_STREQ(p->szName, "Public");
    EXPECT_STREQ(p->szComment, "new");

    // A rename.
    Fields g{"pub2", "", "/volume1/pub2"};
    r = g.Record();
    ASSERT_EQ(KIVOShareDBSet(db.get(), "Public", &r), 0);
    EXPECT_EQ(Walk(db.get()), (std::vector<std::string>{"data", "pub2"}));
    EXPECT_EQ(KIVOShareDBCheckExists(db.get(), "PUB2", 4), 1);
    EXPECT_EQ(KIVOShareDBCheckExists(db.get(), "PUBLIC", 6), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);

    EXPECT_EQ(KIVOShareDBDelete(db.get(), "PUB2"), 0);
    EXPECT_EQ(KIVOShareDBDelete(db.get(), "pub2"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    p = owner.release();
    EXPECT_EQ(KIVOShareDBGet(db.get(), "pub2", &p), -1);
    owner.reset(p);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);
}

// A share named like a reserved section would come back as that section
// and take the place of its lines.
TEST_F(ShareCache, ReservedNamesAreNoShares)
{
    Db db = Open();
    for (const char* name : {"global", "GLOBAL", "Home", "printers", "PrInTeRs"}) {
        Fields f{name, "", "/volume1/x"};
        KIVOSHARE r = f.Record();
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareDBSet(db.get(), nullptr, &r), -1) << name;
        EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NAME) << name;
        EXPECT_EQ(KIVOShareDBSet(db.get(), "data", &r), -1) << name;
    }
    EXPECT_EQ(Walk(db.get()), (std::vector<std::string>{"data", "public"}));
}

// Whatever stands at this process's build path is not put in place unbuilt.
TEST_F(ShareCache, LeftoverBuildFileIsRemovedAndBuilt)
{
    const std::string tmp = std::string(SZF_SHARE_DB_TMP) + "." + std::to_string(getpid());
    PKVLIBBDB left = KVLIBCBdbOpen(tmp.c_str(), O_RDWR | O_CREAT, 0);
    ASSERT_NE(left, nullptr);
    KVLIBCBdbClose(left);
    Db db = Open();
    ASSERT_TRUE(db);
    EXPECT_EQ(Walk(db.get()), (std::vector<std::string>{"data", "public"}));

    // A link planted at the build path is removed, not followed.
    RemoveShareCache();
    WriteFile("/tmp/victim", "keep");
    ASSERT_EQ(symlink("/tmp/victim", tmp.c_str()), 0);
    db.reset();
    db = Open();
    ASSERT_TRUE(db);
    EXPECT_EQ(ReadFile("/tmp/victim"), "keep");
    EXPECT_EQ(Walk(db.get()), (std::vector<std::string>{"data", "public"}));
}

TEST_F(ShareCache, ForeignOrLinkedLiveFileIsRebuilt)
{
    Open();
    ASSERT_EQ(chown(SZF_SHARE_DB, 1000, 100), 0);
    const ino_t foreign = Inode(SZF_SHARE_DB);
    // Held open, the foreign file keeps its inode number: removed before the
    // rebuild, it would otherwise be free for the new file to take.
    const kivo::UniqueFd held(open(SZF_SHARE_DB, O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    Db db = Open();
    ASSERT_TRUE(db);
    struct stat st;
    ASSERT_EQ(stat(SZF_SHARE_DB, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_NE(st.st_ino, foreign);
    db.reset();

    // A link in place of the cache: the link is replaced, its target left.
    RemoveShareCache();
    WriteFile("/tmp/victim2", std::string(9000, 'v'));
    ASSERT_EQ(symlink("/tmp/victim2", SZF_SHARE_DB), 0);
    db = Open();
    ASSERT_TRUE(db);
    ASSERT_EQ(lstat(SZF_SHARE_DB, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile("/tmp/victim2"), std::string(9000, 'v'));
}

// A damaged record ends a walk with an error, never with a short list
// passed off as all shares.
TEST_F(ShareCache, DamagedRecordIsAnErrorNotTheEnd)
{
    Db db = Open();
    ASSERT_TRUE(db);
    const char bad[] = "junk value";
    ASSERT_EQ(KVLIBCBdbSet(db->pDb, "CAT", 4, bad, sizeof bad), 0);
    StampCurrent(db.get());
    int end = 0;
    EXPECT_EQ(Walk(db.get(), &end), (std::vector<std::string>{}));
    EXPECT_EQ(end, ERR_BAD_FORMAT);
    db.reset();
    int result = 0;
    Enum(KIVO_SHARE_ENUM_ALL, &result);
    EXPECT_EQ(result, -1);
}

}  // namespace
}  // namespace kivo::test
