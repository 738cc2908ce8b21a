/*
 * Checks the database layer from opening a file to closing it: the modes and errors of an open,
 * how records are stored, replaced and deleted, and which code a failure leaves. Tests on the
 * fixture work mostly through its handle db_; where the stored form matters, they close it first
 * so that the cached pages reach the file, then read that with the plain B-tree library. Switching
 * user and mounting a tmpfs need root.
 */
#include <db_185.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "bdb_fixture.h"
#include "syscall_trace.h"
#include "core/bdb/internal.h"
#include "devroot.h"
#include "kvlib_error.h"

using kivo::test::SyslogContains;
using kivo::test::WriteFile;

namespace {

// Every record of a file as the library keeps it, without this layer.
std::vector<std::pair<std::string, std::string>> RawRecords(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> out;
    DB* db = dbopen(path.c_str(), O_RDONLY, 0, DB_BTREE, nullptr);
    if (!db)
        return out;
    DBT k, v;
    // R_FIRST starts at the smallest key and R_NEXT goes on from there; seq is nonzero both at the
    // end and on an error. The bytes belong to the library and last only until its next call,
    // hence the copies.
    for (unsigned flag = R_FIRST; db->seq(db, &k, &v, flag) == 0; flag = R_NEXT)
        out.emplace_back(std::string(static_cast<char*>(k.data), k.size),
                         std::string(static_cast<char*>(v.data), v.size));
    db->close(db);
    return out;
}

}  // namespace

// An open counts the processors, as the B-tree library does: the device's
// /sys answers, so no open reads the kernel's statistics.
TEST_F(BdbTest, OpensCountProcessorsFromSys)
{
    kivo::test::SyscallTrace trace("open,openat");
    ASSERT_TRUE(trace.ok());
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Open(), nullptr);
        KVLIBCBdbClose(db_);
        db_ = nullptr;
    }
    std::string stat;
    for (const auto& c : trace.Stop())
        if (c.find("/proc/stat") != std::string::npos)
            stat += c + "\n";
    EXPECT_EQ(stat, "");
}

TEST_F(BdbTest, OpenModes)
{
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCBdbOpen(path_.c_str(), O_RDWR, 0), nullptr);  // absent, no O_CREAT
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SUCH_FILE);

    // With the umask cleared the file shows the very mode the open asked for; under 077 even 0666
    // would come out as 0600 and the check would prove nothing. It is process-wide, so it is put
    // back at once.
    const mode_t old = umask(0);
    PKVLIBBDB db = KVLIBCBdbOpen(path_.c_str(), O_RDWR | O_CREAT, 0);
    umask(old);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->cursorType, KVLIBBDB_CURSOR_NEXT);
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "account caches are for root alone";
    ASSERT_EQ(KVLIBCBdbSet(db, "k", 1, "v", 1), 0);
    ASSERT_EQ(KVLIBCBdbClose(db), 0);

    db_ = KVLIBCBdbOpen(path_.c_str(), O_RDWR, 0);  // existing file, no O_CREAT
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Get("k"), "v");

    EXPECT_EQ(KVLIBCBdbOpen(nullptr, O_RDWR, 0), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCBdbOpen("", O_RDWR, 0), nullptr);
    EXPECT_EQ(KVLIBCBdbOpen("/no/such/dir/x.db", O_RDWR | O_CREAT, 0), nullptr);
    EXPECT_EQ(KVLIBCBdbClose(nullptr), -1);
}

TEST_F(BdbTest, OpenRemovesAFileOfAnotherFormat)
{
    WriteFile(path_, std::string(4096, 'x'));
    kivo::test::ClearSyslog();
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCBdbOpen(path_.c_str(), O_RDWR, 0), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_DB_FORMAT);
    // The failing open itself deletes the file, even though it was called without O_CREAT and puts
    // nothing in its place.
    EXPECT_FALSE(kivo::test::FileExists(path_));
    EXPECT_TRUE(SyslogContains("[" + path_ + "] format error, remove it."));
    ASSERT_NE(Open(), nullptr);  // a fresh one can be created in its place
    EXPECT_EQ(Get("k"), "<absent>");
}

TEST_F(BdbTest, OpenWithoutPermission)
{
    ASSERT_NE(Open(), nullptr);
    KVLIBCBdbClose(db_);
    db_ = nullptr;
    // Only the effective user changes; the real one stays root, which is what allows the switch
    // back. The file has mode 0600 and belongs to root, so this user cannot open it.
    ASSERT_EQ(seteuid(65534), 0);
    KVLIBCErrSet(0, nullptr, 0);
    PKVLIBBDB db = KVLIBCBdbOpen(path_.c_str(), O_RDWR, 0);
    const int code = KVLIBCErrGet();
    // Back to root before any assertion can end the test, or the cleanup and later tests would run
    // without privileges.
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(code, ERR_PERMISSION_DENIED);
    EXPECT_TRUE(kivo::test::FileExists(path_)) << "a file we may not read is no format error";
}

TEST_F(BdbTest, ValuesAreStoredScrambledKeysPlain)
{
    ASSERT_NE(Open(), nullptr);
    std::string big(5000, '\0');
    // The bytes run from 0 to 250 and start again, so the value holds NULs and its period does not
    // line up with 256.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    Put("alice", "member of users");
    Put("big", big);
    EXPECT_EQ(Get("alice"), "member of users");
    EXPECT_EQ(Get("big"), big);
    ASSERT_EQ(KVLIBCBdbClose(db_), 0);
    db_ = nullptr;

    auto raw = RawRecords(path_);
    // Records come in key order, so raw[0] is "alice". Scrambling keeps the length: 15 bytes go in
    // and 15 are stored.
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].first, "alice");
    EXPECT_EQ(raw[0].second.size(), std::strlen("member of users"));
    EXPECT_NE(raw[0].second, "member of users");
    EXPECT_NE(raw[1].second, big);
}

TEST_F(BdbTest, AnotherProcessReadsWhatOneWrote)
{
    // Caches are written by one program and read by others.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PKVLIBBDB db = KVLIBCBdbOpen(path_.c_str(), O_RDWR | O_CREAT, 0);
        // Close is part of the condition because it writes the cached pages out; without it the
        // parent might find no record.
        const bool ok = db && KVLIBCBdbSet(db, "group", 5, "admin,users", 11) == 0 && KVLIBCBdbClose(db) == 0;
        // _exit skips the test framework's cleanup and the stdio buffers copied by the fork, which
        // belong to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_EQ(status, 0);
    db_ = KVLIBCBdbOpen(path_.c_str(), O_RDWR, 0);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Get("group"), "admin,users");
}

TEST_F(BdbTest, PutReplacesOrAddsDuplicatesAndMarkedKeysStayUnique)
{
    ASSERT_NE(Open(), nullptr);
    Put("k", "one");
    Put("k", "two");
    EXPECT_EQ(Get("k"), "two");
    KVLIBCBdbClose(db_);
    db_ = nullptr;
    // Counting the raw records proves that the second put replaced the first; Get alone would not
    // show a leftover duplicate.
    EXPECT_EQ(RawRecords(path_).size(), 1u);
    unlink(path_.c_str());

    ASSERT_NE(Open(1), nullptr);
    Put("k", "one");
    Put("k", "two");
    Put("#m", "one");
    Put("#m", "two");
    EXPECT_EQ(Get("#m"), "two");
    KVLIBCBdbClose(db_);
    db_ = nullptr;
    auto raw = RawRecords(path_);
    ASSERT_EQ(raw.size(), 3u);  // two of "k", one of "#m"
    // '#' is 0x23 and 'k' is 0x6B, so the marked key sorts first.
    EXPECT_EQ(raw[0].first, "#m");

    db_ = KVLIBCBdbOpen(path_.c_str(), O_RDWR, 1);
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(KVLIBCBdbDelete(db_, "k", 1), 0);  // every record of the key
    EXPECT_EQ(Get("k"), "<absent>");
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCBdbDelete(db_, "k", 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    void* p = nullptr;
    size_t cb = 0;
    EXPECT_EQ(KVLIBCBdbGet(db_, "nope", 4, &p, &cb), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
}

TEST_F(BdbTest, BufferPairsAreReusedAndGrown)
{
    ASSERT_NE(Open(), nullptr);
    Put("short", "ab");
    Put("long", std::string(3000, 'z'));
    // Both start empty and go through all three calls together, each taking over the buffer left
    // by the one before, so a single free at the end is enough.
    void* p = nullptr;
    size_t cb = 0;
    ASSERT_EQ(KVLIBCBdbGet(db_, "short", 5, &p, &cb), 0);
    EXPECT_EQ(cb, 2u);
    ASSERT_EQ(KVLIBCBdbGet(db_, "long", 4, &p, &cb), 0);  // grows the 2-byte buffer
    ASSERT_EQ(cb, 3000u);
    EXPECT_EQ(std::string(static_cast<char*>(p), cb), std::string(3000, 'z'));
    ASSERT_EQ(KVLIBCBdbGet(db_, "short", 5, &p, &cb), 0);
    EXPECT_EQ(std::string(static_cast<char*>(p), cb), "ab");
    KVLIBCBdbFree(p);
    KVLIBCBdbFree(nullptr);
}

TEST_F(BdbTest, ArgumentChecks)
{
    ASSERT_NE(Open(), nullptr);
    void* p = nullptr;
    size_t cb = 0;
    // The calls run while this table is being filled, from top to bottom, so the code checked
    // after the loop is what stands after the last entry.
    const struct {
        const char* what;
        int result;
    } cases[] = {
        {"set NULL db", KVLIBCBdbSet(nullptr, "k", 1, "v", 1)},
        {"set NULL key", KVLIBCBdbSet(db_, nullptr, 1, "v", 1)},
        {"set empty key", KVLIBCBdbSet(db_, "k", 0, "v", 1)},
        {"set NULL data", KVLIBCBdbSet(db_, "k", 1, nullptr, 1)},
        {"set empty data", KVLIBCBdbSet(db_, "k", 1, "v", 0)},
        {"get NULL db", KVLIBCBdbGet(nullptr, "k", 1, &p, &cb)},
        {"get empty key", KVLIBCBdbGet(db_, "k", 0, &p, &cb)},
        {"get NULL buffer", KVLIBCBdbGet(db_, "k", 1, nullptr, &cb)},
        {"get NULL length", KVLIBCBdbGet(db_, "k", 1, &p, nullptr)},
        {"delete NULL key", KVLIBCBdbDelete(db_, nullptr, 1)},
        {"cursor type 0", KVLIBCBdbCursorSetType(db_, 0)},
        {"cursor type 6", KVLIBCBdbCursorSetType(db_, 6)},
        {"cursor NULL db", KVLIBCBdbCursorSetType(nullptr, 2)},
        {"cursor get NULL", KVLIBCBdbCursorGet(nullptr, 1, &p, &cb, &p, &cb)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(Get("k"), "<absent>");
}

TEST(BdbErrors, ErrnoMapping)
{
    using kivo::core::bdb::ErrnoToCode;
    using kivo::core::bdb::Op;
    // The operation decides what an errno means: ENOSPC is ERR_NO_SPACE for a put but ERR_DB_GET
    // for a get. Values with no code of their own fall to the operation's general one, such as
    // EMFILE to ERR_OPEN_FAILED.
    const struct {
        Op op;
        int err;
        int code;
    } cases[] = {
        {Op::Open, ENOENT, ERR_NO_SUCH_FILE},  {Op::Open, EACCES, ERR_PERMISSION_DENIED},
        {Op::Open, EINVAL, ERR_DB_FORMAT},     {Op::Open, ENOSPC, ERR_NO_SPACE},
        {Op::Open, EMFILE, ERR_OPEN_FAILED},   {Op::Close, EIO, ERR_IO},
        {Op::Close, EINTR, ERR_INTERRUPTED},   {Op::Close, ENOSPC, ERR_NO_SPACE},
        {Op::Close, EROFS, ERR_READ_ONLY_FS},  {Op::Close, EBADF, ERR_WRITE_FAILED},
        {Op::Get, EIO, ERR_IO},                {Op::Get, EINTR, ERR_INTERRUPTED},
        {Op::Get, ENOSPC, ERR_DB_GET},         {Op::Seq, EIO, ERR_IO},
        {Op::Seq, EINVAL, ERR_DB_GET},         {Op::Put, EIO, ERR_IO},
        {Op::Put, EINTR, ERR_INTERRUPTED},     {Op::Put, ENOSPC, ERR_NO_SPACE},
        {Op::Put, EINVAL, ERR_DB_PUT},         {Op::Del, EIO, ERR_IO},
        {Op::Del, EINTR, ERR_INTERRUPTED},     {Op::Del, ENOSPC, ERR_NO_SPACE},
        {Op::Del, EINVAL, ERR_DB_DELETE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrnoToCode(c.op, c.err), c.code) << static_cast<int>(c.op) << " errno " << c.err;
}

TEST(BdbClose, LostWritesFail)
{
    // A file system too small for the pages the cache holds: the flush at
    // close fails, and so must the close.
    const std::string dir = "/tmp/bdb-full";
    mkdir(dir.c_str(), 0700);
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k"), 0) << strerror(errno);
    const std::string path = dir + "/full.db";
    PKVLIBBDB db = KVLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    // 60 values of 900 bytes make 54000 bytes, over three times the 16384 the mount can hold.
    std::string v(900, 'v');
    int putFailures = 0;
    for (int i = 0; i < 60; ++i) {
        std::string k = "key" + std::to_string(i);
        putFailures += KVLIBCBdbSet(db, k.data(), k.size(), v.data(), v.size()) != 0;
    }
    kivo::test::ClearSyslog();
    KVLIBCErrSet(0, nullptr, 0);
    const int r = KVLIBCBdbClose(db);
    // Unmounted before the assertions, since one that fails returns and would leave the mount
    // behind. MNT_DETACH works even if something still has it open.
    umount2(dir.c_str(), MNT_DETACH);
    ASSERT_EQ(putFailures, 0) << "the pages must still fit the cache";
    EXPECT_EQ(r, -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SPACE);
    EXPECT_TRUE(SyslogContains("db->close failed."));
}
