/*
 * Checks how backups and restores of one share keep out of each other's way through a list file,
 * where each share has a section of "pid=work" entries. A check for the opposite work returns 1 if
 * a live process is doing it; otherwise it marks the caller's own work and returns 0, and the
 * matching End call takes the mark away. The tests write entries by hand with the pids of forked
 * children, call the functions and read the sections back. One test lets two processes compete for
 * a share to show that looking and marking are a single step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_backup.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace kivo::test {
namespace {

constexpr const char* kList = "/tmp/backup/share_working.list";

// Owns a string list for the length of a test. The initializer of p runs before the constructor's
// body although it is declared last, so the pushes find an allocated list; they take the address
// of p and may therefore replace it.
struct Shares {
    explicit Shares(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            KVLIBCSzListPush(&p, n);
    }
    ~Shares() { KVLIBCSzListFree(p); }
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
};

// A process that lives until killed, and one that has come and gone.
pid_t Sleeper()
{
    const pid_t pid = fork();
    // The child leaves by _exit, so it never returns into the test or runs the exit handlers it
    // shares with the parent.
    if (pid == 0) {
        pause();
        _exit(0);
    }
    return pid;
}
pid_t Gone()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    // Reaping matters: until it is waited for, an ended child is a zombie whose pid still exists,
    // and it could pass for a live process.
    waitpid(pid, nullptr, 0);
    return pid;
}
// Kills and reaps, so that the pid is really gone when this returns and the entries bearing it
// count as dead.
void Stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Gives a share's entries as "pid=work;" in the order of the hash's buckets, skipping the empty
// ones. A section that is missing gives an empty string.
std::string Entries(const char* share)
{
    PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
    std::string out;
    if (KVLIBCFileGetSection(kList, share, &h) > 0)
        for (int i = 0; i < h->nBuckets; ++i)
            if (const char* k = KVLIBSZHASH_KEY(h, i))
                out += std::string(k) + "=" + KVLIBSZHASH_VALUE(h, i) + ";";
    KVLIBCSzHashFree(h);
    return out;
}

class ShareWorking : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("/tmp/backup");
        // Marks are entered under the pid of the process that calls, here the test itself.
        me = std::to_string(getpid());
    }
    std::string me;
};

TEST_F(ShareWorking, LiveAndDeadProcesses)
{
    const pid_t live = Sleeper(), dead = Gone();
    MustRun("mkdir -p /tmp/backup");
    WriteFile(kList, "[photo]\n" + std::to_string(dead) + "=restoring\n[music]\n" + std::to_string(live) +
                         "=restoring\n[docs]\n" + std::to_string(live) + "=backingup\n");
    Shares photo{"photo"}, both{"photo", "music"}, docs{"docs"};
    EXPECT_EQ(KIVOCheckIfShareRestoring(both.p), 1) << "music is restored by a live process";
    EXPECT_EQ(Entries("photo"), std::to_string(dead) + "=restoring;") << "nothing marked, the first share neither";

    ASSERT_EQ(KIVOCheckIfShareRestoring(photo.p), 0) << "a dead restorer does not block";
    ASSERT_EQ(KIVOCheckIfShareRestoring(photo.p), 0);
    EXPECT_NE(Entries("photo").find(me + "=backingup;"), std::string::npos);
    // This also marks the test's own backup in docs, beside the live process's entry; the End call
    // further down must remove the one and leave the other.
    EXPECT_EQ(KIVOCheckIfShareRestoring(docs.p), 0) << "work of the same kind does not block";
    EXPECT_EQ(KIVOCheckIfShareBackingup(docs.p), 1);

    ASSERT_EQ(KIVOBkpShareWorkingBackupEnd(photo.p), 0);
    // The section held two entries, the test's own and the dead restorer's. End removed both.
    EXPECT_EQ(Entries("photo"), "");
    EXPECT_EQ(ReadFile(kList).find("[photo]"), std::string::npos) << "the last entry takes its section along";
    ASSERT_EQ(KIVOBkpShareWorkingBackupEnd(docs.p), 0);
    EXPECT_EQ(Entries("docs"), std::to_string(live) + "=backingup;") << "live entries of others stay";

    // A restore of a share nobody backs up any more.
    Stop(live);
    Shares music{"music"};
    EXPECT_EQ(KIVOBkpShareWorkingRestoreBegin(music.p), 0);
    const std::string music1 = Entries("music");
    // Begin leaves the entry of the stopped process where it is and adds its own; End then clears
    // both, so the whole section goes.
    EXPECT_NE(music1.find(std::to_string(live) + "=restoring;"), std::string::npos);
    EXPECT_NE(music1.find(me + "=restoring;"), std::string::npos);
    ASSERT_EQ(KIVOBkpShareWorkingRestoreEnd(music.p), 0);
    EXPECT_EQ(ReadFile(kList).find("[music]"), std::string::npos);
}

TEST_F(ShareWorking, WaitTouchesItsMarkerAndEndsWithTheRestore)
{
    Shares photo{"photo"};
    const pid_t restorer = Sleeper();
    MustRun("mkdir -p /tmp/backup");
    WriteFile(kList, "[photo]\n" + std::to_string(restorer) + "=restoring\n");
    WriteFile("/tmp/backup/nightly.lock", "old");

    // Static, so that the lambda can count without a capture and still convert to a plain function
    // pointer. Its first answer is 1, which cancels the wait at once.
    static int calls;
    calls = 0;
    EXPECT_EQ(KIVOBkpWaitShareRestoring(photo.p, "nightly", [] { return ++calls; }), 1);
    EXPECT_FALSE(FileExists("/tmp/backup/nightly.lock")) << "gone when cancelled";

    const pid_t waiter = fork();
    if (waiter == 0)
        _exit(KIVOBkpWaitShareRestoring(photo.p, "nightly", nullptr) == 0 ? 0 : 1);
    bool seen = false;
    // Looks every 100 ms, 50 times at most, so a marker that never appears fails the test after
    // about five seconds instead of hanging it.
    for (int i = 0; i < 50 && !seen; ++i, usleep(100000))
        seen = FileExists("/tmp/backup/nightly.lock");
    EXPECT_TRUE(seen) << "the marker is there while it waits";
    Stop(restorer);
    int status = -1;
    waitpid(waiter, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(FileExists("/tmp/backup/nightly.lock"));
    // The waiter exited without calling End, so its mark is still in the list and can be checked.
    EXPECT_NE(Entries("photo").find(std::to_string(waiter) + "=backingup;"), std::string::npos)
        << "marked once the restore ended";

    // The name becomes a file name in /tmp/backup, so one that is empty or could lead out of that
    // folder is refused.
    for (const char* bad : {"../etc/x", "a/b", "..", ""})
        EXPECT_EQ(KIVOBkpWaitShareRestoring(photo.p, bad, nullptr), -1) << bad;
}

TEST_F(ShareWorking, OppositeWorkIsNeverMarkedTogether)
{
    constexpr int kRounds = 1000;
    // Each side counts how often it got the share and how often it then saw
    // the other side marked too.
    auto Side = [](bool backup, int fd) {
        // Runs in a forked child. Between its own mark and its End call the other side must not be
        // marked, so any opposite entry seen there is a clash. The exit codes 2 and 3 tell a
        // failed check from a failed End.
        Shares s{"photo"};
        int got = 0, clash = 0;
        for (int i = 0; i < kRounds; ++i) {
            const int r = backup ? KIVOCheckIfShareRestoring(s.p) : KIVOCheckIfShareBackingup(s.p);
            if (r < 0)
                _exit(2);
            if (r == 1)
                continue;
            ++got;
            if (Entries("photo").find(backup ? "=restoring" : "=backingup") != std::string::npos)
                ++clash;
            if ((backup ? KIVOBkpShareWorkingBackupEnd(s.p) : KIVOBkpShareWorkingRestoreEnd(s.p)) != 0)
                _exit(3);
        }
        const int counts[2] = {got, clash};
        (void)!write(fd, counts, sizeof counts);
        _exit(0);
    };
    int fds[2][2];
    pid_t pids[2];
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(pipe(fds[s]), 0);
        if ((pids[s] = fork()) == 0)
            Side(s == 0, fds[s][1]);
        // Closed before the next fork, so that only the first child holds this end. If a child
        // dies early, the read below gets end of file and fails the count instead of waiting
        // forever.
        close(fds[s][1]);
    }
    int got = 0, clash = 0;
    for (int s = 0; s < 2; ++s) {
        int counts[2] = {0, 0};
        EXPECT_EQ(read(fds[s][0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
        close(fds[s][0]);
        int status = -1;
        waitpid(pids[s], &status, 0);
        EXPECT_EQ(status, 0);
        got += counts[0];
        clash += counts[1];
    }
    std::printf("opposite work on one share: %d of %d checks marked, %d seen together\n", got, 2 * kRounds, clash);
    EXPECT_EQ(clash, 0);
    // Without a single mark on either side, zero clashes would prove nothing.
    EXPECT_GT(got, 0);
}

TEST_F(ShareWorking, RefusesAForeignFolderAndBadLists)
{
    Shares photo{"photo"};
    EXPECT_EQ(KIVOCheckIfShareRestoring(nullptr), -1);
    EXPECT_EQ(KIVOBkpShareWorkingBackupEnd(nullptr), -1);
    MustRun("mkdir -p /tmp/elsewhere && ln -s /tmp/elsewhere /tmp/backup");
    EXPECT_EQ(KIVOCheckIfShareRestoring(photo.p), -1);
    EXPECT_FALSE(FileExists("/tmp/elsewhere/share_working.list"));
    RemoveAll("/tmp/backup");
    RemoveAll("/tmp/elsewhere");
    // mkdir -m sets the mode whatever the umask, so the folder is really open to all.
    MustRun("mkdir -m 0777 /tmp/backup");
    EXPECT_EQ(KIVOCheckIfShareRestoring(photo.p), -1) << "a folder anyone can write";
}

}  // namespace
}  // namespace kivo::test
