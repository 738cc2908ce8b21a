#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "bdb_fixture.h"
#include "devroot.h"
#include "kivo_cxx/bdb_walk.h"
#include "kvlib_error.h"

using kivo::test::WriteFile;

namespace {

struct Walk {
    std::vector<std::string> keys;
    int endCode = 0;
};

// Reads until the cursor fails; keys in the order read.
Walk WalkFrom(PKVLIBBDB db, int type, int skipMeta, const std::string& at = "")
{
    Walk w;
    EXPECT_EQ(KVLIBCBdbCursorSetType(db, type), 0);
    void* key = nullptr;
    size_t cbKey = 0;
    if (type == KVLIBBDB_CURSOR_AT) {
        key = malloc(at.size());
        memcpy(key, at.data(), at.size());
        cbKey = at.size();
    }
    void* data = nullptr;
    size_t cbData = 0;
    KVLIBCErrSet(0, nullptr, 0);
    for (int guard = 0; guard < 50 && KVLIBCBdbCursorGet(db, skipMeta, &key, &cbKey, &data, &cbData) == 0; ++guard) {
        w.keys.emplace_back(static_cast<char*>(key), cbKey);
        // Values come back descrambled: each was stored as "v" + key.
        EXPECT_EQ(std::string(static_cast<char*>(data), cbData), "v" + w.keys.back());
        if (db->cursorType == KVLIBBDB_CURSOR_FIRST || db->cursorType == KVLIBBDB_CURSOR_AT)
            KVLIBCBdbCursorSetType(db, KVLIBBDB_CURSOR_NEXT);
        if (db->cursorType == KVLIBBDB_CURSOR_LAST)
            KVLIBCBdbCursorSetType(db, KVLIBBDB_CURSOR_PREV);
    }
    w.endCode = KVLIBCErrGet();
    KVLIBCBdbFree(key);
    KVLIBCBdbFree(data);
    return w;
}

using Keys = std::vector<std::string>;

// Sets a file's modification time.
void Touch(const std::string& path, time_t t)
{
    WriteFile(path, "x");
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

}  // namespace

TEST_F(BdbTest, CursorWalksSkipMarkedRecords)
{
    ASSERT_NE(Open(), nullptr);
    for (std::string k : {"bob", "alice", "#ALICE", "carol", "#zz"})
        Put(k, "v" + k);
    // Meta values are not "v" + key; they are never returned by skipping walks.
    ASSERT_EQ(KVLIBCBdbConfSyncTimeSet(db_, 1000), 0);
    ASSERT_EQ(KVLIBCBdbDeprecatedSet(db_, 1), 0);

    Walk w = WalkFrom(db_, KVLIBBDB_CURSOR_FIRST, 1);
    EXPECT_EQ(w.keys, (Keys{"alice", "bob", "carol"}));
    EXPECT_EQ(w.endCode, ERR_DB_CURSOR_END);

    w = WalkFrom(db_, KVLIBBDB_CURSOR_LAST, 1);
    EXPECT_EQ(w.keys, (Keys{"carol", "bob", "alice"}));
    EXPECT_EQ(w.endCode, ERR_DB_CURSOR_END);

    // "At" a key positions there or at the next greater key.
    w = WalkFrom(db_, KVLIBBDB_CURSOR_AT, 1, "b");
    EXPECT_EQ(w.keys, (Keys{"bob", "carol"}));
    // Landing on a marked record moves on instead of reading it again.
    w = WalkFrom(db_, KVLIBBDB_CURSOR_AT, 1, "#");
    EXPECT_EQ(w.keys, (Keys{"alice", "bob", "carol"}));
}

// The dumps' walk: what the cursor reads, in the same order, the marked
// records passed over; values longer than one another and than the folded
// tables' runs, so that the buffer kept for the walk grows and is reused.
TEST_F(BdbTest, WholeWalkGivesWhatTheCursorReads)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<std::pair<std::string, std::string>> want;
    for (auto [k, n] : std::vector<std::pair<std::string, size_t>>{
             {"alice", 300}, {"bob", 5000}, {"carol", 10}, {"dave", 4097}, {"erin", 1}}) {
        std::string v;
        for (size_t i = 0; i < n; ++i)
            v += static_cast<char>('a' + (i * 7 + k.size()) % 26);
        Put(k, v);
        want.emplace_back(k, v);
    }
    Put("#ALICE", "marked");
    ASSERT_EQ(KVLIBCBdbConfSyncTimeSet(db_, 1000), 0);

    std::vector<std::pair<std::string, std::string>> got;
    EXPECT_EQ(kivo::bdb::WalkRecords(db_, [&](std::string_view k, std::string_view v) {
                  got.emplace_back(k, v);
                  return true;
              }),
              0);
    EXPECT_EQ(got, want);

    int seen = 0;
    EXPECT_EQ(kivo::bdb::WalkRecords(db_, [&](std::string_view, std::string_view) { return ++seen < 2; }), 1)
        << "the walk stops where it is told to";
    EXPECT_EQ(seen, 2);

    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(kivo::bdb::WalkRecords(nullptr, [](std::string_view, std::string_view) { return true; }), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(BdbTest, CursorFirstSkippingMetaLeavesNextMode)
{
    ASSERT_NE(Open(), nullptr);
    Put("#A", "v#A");
    Put("a", "va");
    Put("b", "vb");
    KVLIBCBdbCursorSetType(db_, KVLIBBDB_CURSOR_FIRST);
    void *k = nullptr, *d = nullptr;
    size_t cbK = 0, cbD = 0;
    ASSERT_EQ(KVLIBCBdbCursorGet(db_, 1, &k, &cbK, &d, &cbD), 0);
    EXPECT_EQ(std::string(static_cast<char*>(k), cbK), "a");
    EXPECT_EQ(db_->cursorType, KVLIBBDB_CURSOR_NEXT);
    ASSERT_EQ(KVLIBCBdbCursorGet(db_, 1, &k, &cbK, &d, &cbD), 0);
    EXPECT_EQ(std::string(static_cast<char*>(k), cbK), "b");
    // Without skipping, the marked record is an ordinary one.
    KVLIBCBdbCursorSetType(db_, KVLIBBDB_CURSOR_FIRST);
    ASSERT_EQ(KVLIBCBdbCursorGet(db_, 0, &k, &cbK, &d, &cbD), 0);
    EXPECT_EQ(std::string(static_cast<char*>(k), cbK), "#A");
    EXPECT_EQ(std::string(static_cast<char*>(d), cbD), "v#A");
    KVLIBCBdbFree(k);
    KVLIBCBdbFree(d);
}

TEST_F(BdbTest, BuildTimeAndRebuildTest)
{
    ASSERT_NE(Open(), nullptr);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCBdbIsNeedToRebuild(db_, 1000), -1) << "no record is no answer";
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);

    ASSERT_EQ(KVLIBCBdbConfSyncTimeSet(db_, 1000), 0);
    EXPECT_EQ(KVLIBCBdbIsNeedToRebuild(db_, 1000), 0);
    EXPECT_EQ(KVLIBCBdbIsNeedToRebuild(db_, 1001), 1);
    void* p = nullptr;
    ASSERT_EQ(KVLIBCBdbConfSyncTimeGet(db_, &p), 0);
    int32_t stored;
    memcpy(&stored, p, 4);
    EXPECT_EQ(stored, 1000);
    KVLIBCBdbFree(p);

    // 4-byte values: times past 2038 and a wider time_t compare as stored.
    for (long long t : {0x80000000LL, 0x100001000LL, 0xFFFFFFFFLL}) {
        ASSERT_EQ(KVLIBCBdbConfSyncTimeSet(db_, static_cast<time_t>(t)), 0);
        EXPECT_EQ(KVLIBCBdbIsNeedToRebuild(db_, static_cast<time_t>(t)), 0) << t;
        EXPECT_EQ(KVLIBCBdbIsNeedToRebuild(db_, static_cast<time_t>(t + 1)), 1) << t;
    }
    // The key is the 15 bytes without a NUL.
    std::string raw = "\x01\x02";
    Put("#KIVO@SYNC@TIME", raw);  // a damaged, 2-byte value
    p = nullptr;
    EXPECT_EQ(KVLIBCBdbConfSyncTimeGet(db_, &p), -1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(KVLIBCBdbIsNeedToRebuild(db_, 1000), -1);
    EXPECT_EQ(KVLIBCBdbIsNeedToRebuild(nullptr, 1000), -1);
    EXPECT_EQ(KVLIBCBdbConfSyncTimeSet(nullptr, 1), -1);
    EXPECT_EQ(KVLIBCBdbConfSyncTimeGet(db_, nullptr), -1);
}

// Readers trust a cache whose time matches its sources, and a writer's pages
// reach the disk in no set order until it is done: a writer killed midway must
// leave a time that vouches for nothing.
TEST_F(BdbTest, AFileChangedInPlaceHoldsNoTimeUntilItsRecordsAreOut)
{
    ASSERT_NE(Open(), nullptr);
    Put("alice", "1");
    ASSERT_EQ(KVLIBCBdbConfSyncTimeSet(db_, 1000), 0);
    ASSERT_EQ(KVLIBCBdbSync(db_), 0);
    // What a reader opening the file now finds: the disk's pages.
    const auto onDisk = [&](time_t t, const char* szKey) {
        PKVLIBBDB other = KVLIBCBdbOpen(path_.c_str(), O_RDONLY, 0);
        EXPECT_NE(other, nullptr);
        if (!other)
            return std::pair{-1, false};
        void* p = nullptr;
        size_t cb = 0;
        const bool has = KVLIBCBdbGet(other, szKey, std::strlen(szKey), &p, &cb) == 0;
        KVLIBCBdbFree(p);
        const int stale = KVLIBCBdbIsNeedToRebuild(other, t);
        KVLIBCBdbClose(other);
        return std::pair{stale, has};
    };
    EXPECT_EQ(onDisk(1000, "alice"), std::pair(0, true));

    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "a delete" : "a put");
        KVLIBCErrSet(0, nullptr, 0);
        if (deleting)
            ASSERT_EQ(KVLIBCBdbDelete(db_, "bob", 3), 0);
        else
            Put("bob", "2");
        EXPECT_EQ(KVLIBCErrGet(), 0) << "a change that succeeded leaves an error behind";
        EXPECT_EQ(onDisk(1000, "bob").first, 1) << "the old time still vouches for a file being changed";
        // The records are out before the new time is.
        const time_t t = deleting ? 1002 : 1001;
        ASSERT_EQ(KVLIBCBdbConfSyncTimeSet(db_, t), 0);
        EXPECT_EQ(onDisk(t, "bob"), std::pair(1, !deleting));
        ASSERT_EQ(KVLIBCBdbSync(db_), 0);
        EXPECT_EQ(onDisk(t, "bob"), std::pair(0, !deleting));
    }
    // A file that never had a time gets none from its changes.
    ASSERT_EQ(KVLIBCBdbClose(db_), 0);
    unlink(path_.c_str());
    ASSERT_NE(Open(), nullptr);
    Put("carol", "3");
    ASSERT_EQ(KVLIBCBdbSync(db_), 0);
    EXPECT_EQ(onDisk(1000, "carol"), std::pair(-1, true));
}

TEST_F(BdbTest, FileChangeTestWithTolerance)
{
    ASSERT_NE(Open(), nullptr);
    const std::string conf = "/tmp/bdb-users.conf";
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 2), 1) << "no stored time";
    Touch(conf, 1000);
    ASSERT_EQ(KVLIBCBdbFileSyncTimeSet(db_, conf.c_str()), 0);
    time_t t = 0;
    ASSERT_EQ(KVLIBCBdbFileSyncTimeGet(db_, conf.c_str(), &t), 0);
    EXPECT_EQ(t, 1000);
    EXPECT_EQ(Get("#KIVO@SYNC@TIME@" + conf + std::string(1, '\0')).size(), 4u) << "key holds its NUL";

    const struct {
        time_t mtime;
        int changed;
    } cases[] = {{1000, 0}, {1002, 0}, {998, 0}, {1003, 1}, {997, 1}};
    for (auto c : cases) {
        Touch(conf, c.mtime);
        EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 2), c.changed) << c.mtime;
    }
    unlink(conf.c_str());  // a missing file counts as modified at time 0
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 2), 1);
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 1000), 0);
    EXPECT_EQ(KVLIBCBdbFileIsChanged(nullptr, conf.c_str(), 0), -1);
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, nullptr, 0), -1);
}

TEST_F(BdbTest, FileTimesPast2038CompareAsStored)
{
    ASSERT_NE(Open(), nullptr);
    const std::string conf = "/tmp/bdb-late.conf";
    Touch(conf, static_cast<time_t>(0x100000000LL + 500));
    ASSERT_EQ(KVLIBCBdbFileSyncTimeSet(db_, conf.c_str()), 0);
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 0), 0);
    Touch(conf, static_cast<time_t>(0x100000000LL + 510));
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 5), 1);
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 10), 0);
    // Across the 32-bit wrap the difference stays small.
    Touch(conf, static_cast<time_t>(0xFFFFFFFFLL));
    ASSERT_EQ(KVLIBCBdbFileSyncTimeSet(db_, conf.c_str()), 0);
    Touch(conf, static_cast<time_t>(0x100000001LL));
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, conf.c_str(), 2), 0);
    unlink(conf.c_str());
}

TEST_F(BdbTest, FileSyncTimeNameLimitsAndDamagedValue)
{
    ASSERT_NE(Open(), nullptr);
    const std::string dir = "/tmp/";
    const std::string name239 = dir + std::string(239 - dir.size(), 'n');
    const std::string name240 = dir + std::string(240 - dir.size(), 'n');
    WriteFile(name239, "x");
    WriteFile(name240, "x");
    EXPECT_EQ(KVLIBCBdbFileSyncTimeSet(db_, name239.c_str()), 0);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCBdbFileSyncTimeSet(db_, name240.c_str()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(KVLIBCBdbFileSyncTimeSet(db_, "/tmp/bdb-no-such-file"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_STAT_FAILED);
    unlink(name239.c_str());
    unlink(name240.c_str());

    Put(std::string("#KIVO@SYNC@TIME@/etc/x") + '\0', "12345678");
    time_t t;
    EXPECT_EQ(KVLIBCBdbFileSyncTimeGet(db_, "/etc/x", &t), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_READ_FAILED);
    EXPECT_EQ(KVLIBCBdbFileIsChanged(db_, "/etc/x", 100000), 1);

    kivo::test::ClearSyslog();
    EXPECT_EQ(KVLIBCBdbFileSyncTimeSet(db_, nullptr), -1);
    EXPECT_TRUE(kivo::test::SyslogContains("Invaild Argument (NULL != szFileName)=[0]"));
    EXPECT_EQ(KVLIBCBdbFileSyncTimeGet(db_, "/etc/x", nullptr), -1);
    EXPECT_TRUE(kivo::test::SyslogContains("Invaild Argument (NULL != ptimeSync)=[0]"));
    EXPECT_EQ(KVLIBCBdbFileSyncTimeGet(nullptr, "/etc/x", &t), -1);
    EXPECT_TRUE(kivo::test::SyslogContains("Invaild Argument (((void *)0) != pDb)=[0]"));
}

TEST_F(BdbTest, DeprecatedMarker)
{
    ASSERT_NE(Open(1), nullptr);
    EXPECT_EQ(KVLIBCBdbDeprecatedGet(db_), -1);
    ASSERT_EQ(KVLIBCBdbDeprecatedSet(db_, 0), 0);
    EXPECT_EQ(KVLIBCBdbDeprecatedGet(db_), 0);
    ASSERT_EQ(KVLIBCBdbDeprecatedSet(db_, 1), 0);  // unique even in a duplicate-key tree
    EXPECT_EQ(KVLIBCBdbDeprecatedGet(db_), 1);
    ASSERT_EQ(KVLIBCBdbDeprecatedSet(db_, -1), 0);
    EXPECT_EQ(KVLIBCBdbDeprecatedGet(db_), -1);  // cannot be told from an absent marker
    EXPECT_EQ(Get(std::string("#KIVO@DEPRECATED") + '\0').size(), 4u);
    EXPECT_EQ(KVLIBCBdbDeprecatedGet(nullptr), -1);
    EXPECT_EQ(KVLIBCBdbDeprecatedSet(nullptr, 1), -1);
}
