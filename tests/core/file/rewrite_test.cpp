#include <fcntl.h>
#include <csignal>
#include <functional>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crash_points.h"
#include "file_test_util.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/raii.h"
#include "syscall_trace.h"

using namespace kivo::test;

namespace {

// Sets a path's times back by seconds, as if it had lain there that long.
void Age(const std::string& path, int seconds)
{
    const time_t then = time(nullptr) - seconds;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FileRewrite, CommitReplacesAbandonRemoves)
{
    WriteFile("/tmp/rw/a.conf", "old\n");
    {
        kivo::FileRewrite rw;
        ASSERT_EQ(rw.Begin("/tmp/rw/a.conf", nullptr), 0);
        EXPECT_EQ(rw.TempPath().rfind("/tmp/rw/a.conf.", 0), 0u);
        EXPECT_TRUE(rw.Write("new\n"));
        EXPECT_EQ(ReadFile("/tmp/rw/a.conf"), "old\n");  // nothing visible before the rename
        EXPECT_EQ(rw.Commit(), 0);
    }
    EXPECT_EQ(ReadFile("/tmp/rw/a.conf"), "new\n");
    {
        kivo::FileRewrite rw;
        ASSERT_EQ(rw.Begin("/tmp/rw/a.conf", nullptr), 0);
        EXPECT_TRUE(rw.Write("dropped\n"));
    }  // never committed
    EXPECT_EQ(ReadFile("/tmp/rw/a.conf"), "new\n");
    EXPECT_TRUE(Leftovers("/tmp/rw", "a.conf").empty());
}

TEST(FileRewrite, FailuresLeaveOldFileAndNoTemporary)
{
    kivo::FileRewrite rw;
    ClearError();
    EXPECT_EQ(rw.Begin("/tmp/rw/missing-dir/x.conf", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(rw.Begin(nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // Renaming over a non-empty directory fails; the temporary goes away.
    WriteFile("/tmp/rw/dir.conf/inner", "x");
    ASSERT_EQ(rw.Begin("/tmp/rw/dir.conf", nullptr), 0);
    EXPECT_TRUE(rw.Write("x"));
    EXPECT_EQ(rw.Commit(), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_RENAME_FAILED);
    EXPECT_TRUE(Leftovers("/tmp/rw", "dir.conf").empty());
    EXPECT_EQ(kivo::ReplaceFileContents("/tmp/rw/dir.conf", "x"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST(FileRewrite, FullDeviceIsAWriteFailure)
{
    // A volume without room fails the writes with ENOSPC; the old file is
    // never renamed over, and no temporary file stays.
    const char* dir = "/tmp/rw-full";
    mkdir(dir, 0755);
    if (mount("tmpfs", dir, "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no tmpfs in the device root";
    kivo::ScopeExit unmount([&] { umount2(dir, MNT_DETACH); });
    const char* f = "/tmp/rw-full/full.conf";
    WriteFile(f, "old\n");
    // Whole, or in the two halves of a writer that syncs several files.
    for (bool halves : {false, true}) {
        for (bool like : {false, true}) {
            SCOPED_TRACE(testing::Message() << "like " << like << ", halves " << halves);
            const struct stat st = StatOf(f);
            kivo::FileRewrite rw;
            ASSERT_EQ(rw.Begin(f, like ? &st : nullptr), 0);
            ClearError();
            bool written = true;
            for (int i = 0; i < 64 && written; ++i)
                written = rw.Write(std::string(4096, 'x'));
            EXPECT_EQ(halves ? (rw.WriteBack() == 0 ? rw.Sync() : -1) : rw.Commit(), -1);
            EXPECT_EQ(KVLIBCErrGet(), ERR_WRITE_FAILED);
            EXPECT_EQ(ReadFile(f), "old\n");
            EXPECT_TRUE(Leftovers(dir, "full.conf.").empty());
        }
    }
}

// A write started early still takes the owner and mode before the bytes go
// out, and what is written after it is in the file once it is synced.
TEST(FileRewrite, SyncAfterAnEarlyWriteBackHoldsEveryByte)
{
    const char* f = "/tmp/rw/halves.conf";
    WriteFile(f, "old\n");
    ASSERT_EQ(chmod(f, 0640), 0);
    const struct stat st = StatOf(f);
    for (const std::string& first : {std::string("old\n"), std::string("new\n")}) {
        SCOPED_TRACE(first);
        WriteFile(f, "old\n");
        kivo::FileRewrite rw;
        ASSERT_EQ(rw.Begin(f, &st), 0);
        EXPECT_TRUE(rw.Write(first));
        ASSERT_EQ(rw.WriteBack(), 0);
        ASSERT_FALSE(rw.TempPath().empty());
        EXPECT_EQ(ReadFile(rw.TempPath()), first);  // the old bytes matched so far too
        EXPECT_EQ(StatOf(rw.TempPath()).st_mode & 07777, 0640u);
        EXPECT_EQ(ReadFile(f), "old\n");
        EXPECT_TRUE(rw.Write("more\n"));
        ASSERT_EQ(rw.Sync(), 0);
        ASSERT_EQ(rw.Rename(), 0);
        EXPECT_EQ(ReadFile(f), first + "more\n");
        EXPECT_EQ(StatOf(f).st_mode & 07777, 0640u);
        EXPECT_TRUE(Leftovers("/tmp/rw", "halves.conf.").empty());
    }
}

// Every operation that rewrites a file keeps its owner, group and mode,
// set-id bits included, and replaces it by rename (a new inode).
TEST(FileRewrite, EveryRewriterKeepsOwnerGroupAndMode)
{
    using Op = std::function<int(const char*)>;
    const std::pair<const char*, Op> ops[] = {
        {"SetKeyValue", [](const char* f) { return KVLIBCFileSetKeyValue(f, "a", "2", nullptr); }},
        {"RemoveKey", [](const char* f) { return KVLIBCFileRemoveKey(f, "a"); }},
        {"SetKeys",
         [](const char* f) {
             Hash set{{"n", "1"}};
             return KVLIBCFileSetKeys(f, set.p, nullptr, nullptr);
         }},
        {"SetSection",
         [](const char* f) {
             Hash pairs{{"a", "2"}};
             return KVLIBCFileSetSection(f, "s", nullptr, pairs.p, nullptr);
         }},
        {"RemoveSection", [](const char* f) { return KVLIBCFileRemoveSection(f, "s"); }},
        {"SetSectionValue",
         [](const char* f) { return KVLIBCFileSetSectionValue(f, "s", "a", "3", "%s=%s\n") + 1; }},
        {"AddSection",
         [](const char* f) {
             Hash pairs{{"k", "v"}};
             return KVLIBCFileAddSection(f, "new", pairs.p, nullptr);
         }},
        {"AddLine", [](const char* f) { return KVLIBCFileAddLine(f, "line", "x", 0); }},
        {"AppendLine",
         [](const char* f) { return KVLIBCFileAddLine(f, nullptr, "x", KVLIBC_FILE_LINE_AFTER); }},
        {"SetLine", [](const char* f) { return KVLIBCFileSetLine(f, "line", "x", 0); }},
        {"RemoveLine", [](const char* f) { return KVLIBCFileRemoveLine(f, "line"); }},
        {"ReplaceSubStr", [](const char* f) { return KVLIBCFileReplaceSubStr(f, "line", "x"); }},
        {"ReplaceFileContents",
         [](const char* f) { return kivo::ReplaceFileContents(f, "x=1\n") == 0 ? 1 : -1; }},
    };
    for (const auto& [name, op] : ops) {
        const char* f = "/tmp/rw/owned.conf";
        WriteFile(f, "[s]\na=1\nline\n");
        ASSERT_EQ(chown(f, 1234, 5678), 0);
        ASSERT_EQ(chmod(f, 06751), 0);
        const struct stat before = StatOf(f);
        EXPECT_GT(op(f), 0) << name;
        const struct stat after = StatOf(f);
        EXPECT_NE(after.st_ino, before.st_ino) << name;
        EXPECT_EQ(after.st_uid, 1234u) << name;
        EXPECT_EQ(after.st_gid, 5678u) << name;
        EXPECT_EQ(after.st_mode & 07777, 06751u) << name;
        EXPECT_TRUE(Leftovers("/tmp/rw", "owned.conf").empty()) << name;
    }
}

// The file under rewrite is killed at random moments; whatever moment the kill
// hits, the file on disk is one whole generation, never a mix, a torn or an
// empty file.
std::string Generation(long n)
{
    std::string s = "gen=" + std::to_string(n) + "\n";
    for (int i = 0; i < 200; ++i)
        s += "pad" + std::to_string(i) + "=\"" + std::string(20, 'a' + i % 26) + "\"\n";
    return s;
}

long GenerationOf(const std::string& content)
{
    if (content.rfind("gen=", 0) != 0)
        return -1;
    const long n = std::strtol(content.c_str() + 4, nullptr, 10);
    return content == Generation(n) ? n : -1;
}

TEST(FileRewrite, SigkillDuringRewritesLeavesOldOrNewWholeFile)
{
    // A kill, unlike a power cut, does not depend on the disk: on tmpfs the
    // thousands of rewrites do not wait for the disk's fsync.
    const char* dir = "/tmp/rw-crash";
    mkdir(dir, 0755);
    const bool mounted = mount("tmpfs", dir, "tmpfs", 0, "size=16m") == 0;
    kivo::ScopeExit unmount([&] {
        if (mounted)
            umount2(dir, MNT_DETACH);
    });
    const char* f = "/tmp/rw-crash/crash.conf";
    WriteFile(f, Generation(0));
    std::mt19937 rng(0x6b76);
    long seen = 0;
    for (int round = 1; round <= 100; ++round) {
        int sign[2];
        ASSERT_EQ(pipe(sign), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Continue from the generation on disk, forever, until killed;
            // a byte on the pipe after each rewrite that took.
            close(sign[0]);
            char buf[32];
            if (KVLIBCFileGetKeyValue(f, "gen", buf, sizeof buf, 0) <= 0)
                _exit(3);
            for (long n = std::atol(buf) + 1;; ++n) {
                if (KVLIBCFileSetKeyValue(f, "gen", std::to_string(n).c_str(), nullptr) != 1)
                    _exit(4);
                if (write(sign[1], "+", 1) != 1)
                    _exit(5);
            }
        }
        close(sign[1]);
        // The kill falls at a random moment after the first rewrite, however
        // slowly the writer got going.
        char c;
        const bool started = read(sign[0], &c, 1) == 1;
        usleep(rng() % 20000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(sign[0]);
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "writer stopped by itself, status " << status;
        const long gen = GenerationOf(ReadFile(f));
        ASSERT_GT(gen, seen) << "after kill " << round << " the file is no whole newer generation";
        seen = gen;
    }
    // Killed writers leave their temporaries; once they are a minute old the
    // next rewrite clears them.
    for (const auto& name : Leftovers(dir, "crash.conf"))
        Age(std::string(dir) + "/" + name, 61);
    ASSERT_EQ(KVLIBCFileSetKeyValue(f, "gen", "0", nullptr), 1);
    EXPECT_EQ(Leftovers(dir, "crash.conf"), std::vector<std::string>{});
}

TEST(FileRewrite, StaleTemporariesOfItsOwnNameAreRemoved)
{
    const std::string dir = "/tmp/rw-stale";
    RemoveAll(dir);
    WriteFile(dir + "/st.conf", "a=1\n");
    struct Planted {
        const char* name;
        int ageSeconds;
        bool removed;
        uid_t owner = 0;
    } planted[] = {
        {"st.conf.Ab12Cd", 120, true},
        {"st.conf.a1B2c3", 61, true},
        {"st.conf.Zz99Yy", 20, false},       // a writer may still be at work
        {"st.conf.Qq11Ww", 120, false, 1000}, // not ours
        {"st.conf.bak", 120, false},
        {"st.conf.Ab12Cd7", 120, false},
        {"st.conf.Ab-2Cd", 120, false},
        {"other.conf.Ab12Cd", 120, false},
    };
    for (const auto& p : planted) {
        const std::string path = dir + "/" + p.name;
        WriteFile(path, "left\n");
        ASSERT_EQ(chown(path.c_str(), p.owner, p.owner), 0);
        Age(path, p.ageSeconds);
    }
    // Neither a link nor a folder of the pattern is touched.
    ASSERT_EQ(symlink("/tmp/rw-stale/st.conf", (dir + "/st.conf.Lk55Jj").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/st.conf.Dir999").c_str(), 0755), 0);
    Age(dir + "/st.conf.Dir999", 120);

    ASSERT_EQ(KVLIBCFileSetKeyValue((dir + "/st.conf").c_str(), "a", "2", nullptr), 1);
    for (const auto& p : planted)
        EXPECT_EQ(FileExists(dir + "/" + p.name), !p.removed) << p.name;
    struct stat st;
    EXPECT_EQ(lstat((dir + "/st.conf.Lk55Jj").c_str(), &st), 0);
    EXPECT_TRUE(FileExists(dir + "/st.conf.Dir999"));
    EXPECT_EQ(ReadFile(dir + "/st.conf"), "a=2\n");
}

// A rewrite that would write the file again as it stands makes no temporary
// file, syncs and renames nothing: the file keeps its inode and its times.
TEST(FileRewrite, SameBytesLeaveTheFileAlone)
{
    using Op = std::function<int(const char*)>;
    const std::pair<const char*, Op> ops[] = {
        {"SetKeyValue", [](const char* f) { return KVLIBCFileSetKeyValue(f, "a", "1", "%s=\"%s\"\n"); }},
        {"SetKeys",
         [](const char* f) {
             Hash set{{"a", "\"1\""}};
             return KVLIBCFileSetKeys(f, set.p, nullptr, nullptr);
         }},
        {"SetSectionValue",
         [](const char* f) { return KVLIBCFileSetSectionValue(f, "s", "b", "2", "%s=%s\n") + 1; }},
        {"SetLine", [](const char* f) { return KVLIBCFileSetLine(f, "line", "line", 0); }},
        {"ReplaceFileContents",
         [](const char* f) {
             return kivo::ReplaceFileContents(f, "a=\"1\"\nline\n[s]\nb=2\n") == 0 ? 1 : -1;
         }},
    };
    const char* f = "/tmp/rw/same.conf";
    for (const auto& [name, op] : ops) {
        WriteFile(f, "a=\"1\"\nline\n[s]\nb=2\n");
        ASSERT_EQ(chmod(f, 0640), 0);
        Age(f, 100);
        const struct stat before = StatOf(f);
        SyscallTrace trace("openat,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat");
        ASSERT_TRUE(trace.ok());
        EXPECT_GT(op(f), 0) << name;
        std::string written;
        for (const auto& c : trace.Stop())
            if (c.find("O_CREAT") != std::string::npos || c.find("sync(") != std::string::npos ||
                c.find("rename") == 0 || c.find("unlink") == 0)
                written += c + "\n";
        EXPECT_EQ(written, "") << name;
        const struct stat after = StatOf(f);
        EXPECT_EQ(after.st_ino, before.st_ino) << name;
        EXPECT_EQ(after.st_mtime, before.st_mtime) << name;
        EXPECT_EQ(ReadFile(f), "a=\"1\"\nline\n[s]\nb=2\n") << name;
    }
}

// Where the new bytes part from the old ones the file is replaced whole: at
// the first byte, the last, past the old end, before it, far into a large
// file, or when only the mode would differ.
TEST(FileRewrite, BytesThatDifferAnywhereReplaceTheFile)
{
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += "line" + std::to_string(i) + "=\"" + std::string(i % 37, 'v') + "\"\n";
    std::string farChange = big;
    farChange[200001] = '#';
    const struct {
        const char* name;
        std::string old, now;
        mode_t mode;
    } cases[] = {
        {"first byte", "abc\n", "xbc\n", 0644},
        {"last byte", "abc\n", "abcd", 0644},
        {"longer", "abc\n", "abc\nd\n", 0644},
        {"shorter", "abc\ndef\n", "abc\n", 0644},
        {"emptied", "abc\n", "", 0644},
        {"far into a large file", big, farChange, 0644},
        {"large and the same", big, big, 0644},
        {"same bytes, other mode", "abc\n", "abc\n", 0600},
    };
    const char* f = "/tmp/rw/differ.conf";
    for (const auto& c : cases) {
        WriteFile(f, c.old);
        ASSERT_EQ(chmod(f, 0644), 0);
        const struct stat before = StatOf(f);
        struct stat like = before;
        like.st_mode = (like.st_mode & ~07777) | c.mode;
        kivo::FileRewrite rw;
        ASSERT_EQ(rw.Begin(f, &like), 0) << c.name;
        // In uneven pieces, across the stream's buffer.
        for (size_t at = 0; at < c.now.size(); at += 7919)
            ASSERT_TRUE(rw.Write(std::string_view(c.now).substr(at, 7919))) << c.name;
        ASSERT_EQ(rw.Commit(), 0) << c.name;
        const bool same = c.old == c.now && c.mode == 0644;
        EXPECT_EQ(rw.Unchanged(), same) << c.name;
        EXPECT_EQ(ReadFile(f) == c.now, true) << c.name;
        const struct stat after = StatOf(f);
        EXPECT_EQ(after.st_ino == before.st_ino, same) << c.name;
        EXPECT_EQ(after.st_mode & 07777, c.mode) << c.name;
        EXPECT_TRUE(Leftovers("/tmp/rw", "differ.conf.").empty()) << c.name;
    }
}

// A set killed before any of its name changes leaves the old file or the
// new one, whole; a set of the value the file holds changes no name at all.
TEST(FileRewrite, SetKilledAtEachCrashPoint)
{
    // Not in /tmp, which the ledger leaves alone.
    HoldToPowerCuts();
    const char* f = "/var/rw/crash-set.conf";
    const std::string old = "a=\"1\"\nb=\"2\"\n", want = "a=\"1\"\nb=\"3\"\n";
    const int swept = SweepCrashPoints([&] { WriteFile(f, old); },
                                       [&] { return KVLIBCFileSetKeyValue(f, "b", "3", "%s=\"%s\"\n") == 1 ? 0 : 1; },
                                       [&](int k, const CrashRun& run) {
                                           const std::string now = ReadFile(f);
                                           EXPECT_TRUE(now == old || now == want) << k << " " << run.at;
                                           EXPECT_EQ(now == want, !run.killed) << k;
                                       });
    EXPECT_GE(swept, 1);
    WriteFile(f, want);
    const CrashRun same = RunToCrashPoint(0, [&] { return KVLIBCFileSetKeyValue(f, "b", "3", "%s=\"%s\"\n") == 1 ? 0 : 1; });
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.points, 0);
}

TEST(FileRewrite, FileHoldsAndSameFileBytes)
{
    WriteFile("/tmp/rw/h1", "zone data\n");
    WriteFile("/tmp/rw/h2", "zone data\n");
    WriteFile("/tmp/rw/h3", "zone dat\n\n");
    WriteFile("/tmp/rw/h4", "zone data");
    ASSERT_EQ(symlink("/tmp/rw/h1", "/tmp/rw/hlink") == 0 || errno == EEXIST, true);
    EXPECT_TRUE(kivo::FileHolds("/tmp/rw/h1", "zone data\n"));
    EXPECT_TRUE(kivo::FileHolds("/tmp/rw/hlink", "zone data\n"));
    EXPECT_FALSE(kivo::FileHolds("/tmp/rw/h1", "zone data"));
    EXPECT_FALSE(kivo::FileHolds("/tmp/rw/h1", "zone datA\n"));
    EXPECT_FALSE(kivo::FileHolds("/tmp/rw/none", ""));
    EXPECT_FALSE(kivo::FileHolds("/tmp/rw", ""));
    EXPECT_TRUE(kivo::SameFileBytes("/tmp/rw/h1", "/tmp/rw/h2"));
    EXPECT_TRUE(kivo::SameFileBytes("/tmp/rw/hlink", "/tmp/rw/h2"));
    EXPECT_FALSE(kivo::SameFileBytes("/tmp/rw/h1", "/tmp/rw/h3"));
    EXPECT_FALSE(kivo::SameFileBytes("/tmp/rw/h1", "/tmp/rw/h4"));
    EXPECT_FALSE(kivo::SameFileBytes("/tmp/rw/h1", "/tmp/rw/none"));
}

TEST(FileRewrite, TheFolderIsSyncedAfterTheRename)
{
    WriteFile("/tmp/rw/sync.conf", "a=1\n");
    SyscallTrace trace("fsync,rename,renameat,renameat2");
    ASSERT_TRUE(trace.ok());
    ASSERT_EQ(KVLIBCFileSetKeyValue("/tmp/rw/sync.conf", "a", "2", nullptr), 1);
    const auto calls = trace.Stop();
    size_t renamed = calls.size(), folderSynced = calls.size(), fileSynced = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].find("rename") == 0 && calls[i].find("\"/tmp/rw/sync.conf\"") != std::string::npos)
            renamed = i;
        else if (calls[i].find("fsync(") == 0 && calls[i].find("</tmp/rw/sync.conf.") != std::string::npos)
            fileSynced = i;
        else if (calls[i].find("fsync(") == 0 && calls[i].find("</tmp/rw>") != std::string::npos)
            folderSynced = i;
    }
    std::string all;
    for (const auto& c : calls)
        all += c + "\n";
    ASSERT_LT(renamed, calls.size()) << all;
    EXPECT_LT(fileSynced, renamed) << all;
    EXPECT_LT(folderSynced, calls.size()) << all;
    EXPECT_GT(folderSynced, renamed) << all;
}

}  // namespace

// A tree copied onto FAT lands under a replaced name: the sync after the copy
// is asked for the name the caller gave, which is not there.
TEST(FileSync, FileSystemOfANameNotThereIsItsNearestFolders)
{
    WriteFile("/tmp/rw/kept", "x");
    EXPECT_EQ(kivo::SyncFileSystemOf("/tmp/rw/kept"), 0);
    EXPECT_EQ(kivo::SyncFileSystemOf("/tmp/rw/ph:oto"), 0);
    EXPECT_EQ(kivo::SyncFileSystemOf("/tmp/rw/gone/deeper/"), 0);
    errno = 0;
    EXPECT_EQ(kivo::SyncFileSystemOf(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}
