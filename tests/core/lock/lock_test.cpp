#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <functional>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/lock/internal.h"
#include "devroot.h"
#include "helper_process.h"
#include "kivo_cxx/named_lock.h"
#include "syscall_trace.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

using namespace kivo::test;
using Clock = std::chrono::steady_clock;

namespace {

const KVLIBFILELOCK& Entry(unsigned bit)
{
    const KVLIBFILELOCK* e = kivo::core::lock::Table();
    while (e->bit && e->bit != bit)
        ++e;
    return *e;
}

// Runs fn in a forked process set up as the library's children are (lock
// files closed) and gives its result, 0..255.
int InOtherProcess(const std::function<int()>& fn)
{
    pid_t pid = fork();
    if (pid == 0) {
        KVLIBCFileLockCloseAll();
        _exit(fn());
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool OtherCanTake(unsigned flags)
{
    return InOtherProcess([flags] { return KVLIBCFileLock(flags, 0) == 0 ? 0 : 1; }) == 0;
}

// Another process holding locks until it is destroyed (or after holdMs).
class Holder {
public:
    explicit Holder(unsigned flags, int holdMs = -1)
        : child_(
              [flags] {
                  KVLIBCFileLockCloseAll();
                  return KVLIBCFileLock(flags, 0) == 0 ? 'y' : 'n';
              },
              {}, holdMs)
    {
    }
    bool held() const { return child_.answer() == 'y'; }

private:
    HoldingChild child_;
};

double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

TEST(FileLock, TableOrderAndBits)
{
    const KVLIBFILELOCK* t = kivo::core::lock::Table();
    EXPECT_STREQ(t[0].szPath, "/tmp/lock/lock_kivoinfo");
    EXPECT_STREQ(t[26].szPath, "/tmp/lock/lock_sshd_refernce");
    unsigned all = 0;
    int n = 0;
    for (; t[n].bit; ++n) {
        EXPECT_EQ(all & t[n].bit, 0u) << t[n].szPath;
        all |= t[n].bit;
    }
    EXPECT_EQ(n, KVLIB_LOCK_TABLE_SIZE);
    EXPECT_EQ(all, 0xFFFFFFF0u);
}

TEST(FileLock, NestedHoldsAreCounted)
{
    ASSERT_EQ(KVLIBCFileLock(0x806, 5), 0);
    ASSERT_EQ(KVLIBCFileLock(0x806, 5), 0);
    EXPECT_EQ(Entry(0x800).refCount, 2);
    EXPECT_FALSE(OtherCanTake(0x805));

    EXPECT_EQ(KVLIBCFileUnlock(0x800), 0);
    EXPECT_EQ(Entry(0x800).refCount, 1);
    EXPECT_FALSE(OtherCanTake(0x805)) << "released while a reference is left";
    EXPECT_EQ(KVLIBCFileUnlock(0x806), 0);  // the mode nibble is ignored
    EXPECT_EQ(Entry(0x800).fp, nullptr);
    EXPECT_EQ(Entry(0x800).refCount, 0);
    EXPECT_TRUE(OtherCanTake(0x806));

    // Bits not held: nothing happens.
    EXPECT_EQ(KVLIBCFileUnlock(0x800 | 0x10), 0);
    EXPECT_EQ(Entry(0x10).refCount, 0);
}

TEST(FileLock, SharedAndExclusiveWithinOneProcess)
{
    ASSERT_EQ(KVLIBCFileLock(0x805, 5), 0);
    EXPECT_TRUE(OtherCanTake(0x805));
    KVLIBCErrSet(0, nullptr, 0);
    auto t0 = Clock::now();
    // Asking exclusively for a lock held shared fails at once, time-out or not.
    EXPECT_EQ(KVLIBCFileLock(0x806, 60), -1);
    EXPECT_LT(SecondsSince(t0), 30.0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    EXPECT_EQ(Entry(0x800).refCount, 1);
    EXPECT_EQ(Entry(0x800).mode, KVLIB_LOCK_SH);
    ASSERT_EQ(KVLIBCFileUnlock(0x800), 0);

    ASSERT_EQ(KVLIBCFileLock(0x806, 5), 0);
    EXPECT_EQ(KVLIBCFileLock(0x805, 5), 0);
    EXPECT_EQ(Entry(0x800).refCount, 2);
    EXPECT_EQ(Entry(0x800).mode, KVLIB_LOCK_EX);
    EXPECT_FALSE(OtherCanTake(0x805)) << "a shared request weakened the hold";
    EXPECT_EQ(KVLIBCFileUnlock(0x800), 0);
    EXPECT_EQ(KVLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(OtherCanTake(0x806));
}

TEST(FileLock, AllOrNothingAgainstAnotherProcess)
{
    Holder pw(0x16);
    ASSERT_TRUE(pw.held());
    KVLIBCErrSet(0, nullptr, 0);
    auto t0 = Clock::now();
    // lock_kivoinfo comes first in the table, lock_gr after lock_pw.
    EXPECT_EQ(KVLIBCFileLock(0x835, 0), -1);
    EXPECT_LT(SecondsSince(t0), 5.0) << "a time-out of 0 is one attempt";
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    for (unsigned bit : {0x800u, 0x10u, 0x20u}) {
        EXPECT_EQ(Entry(bit).fp, nullptr) << bit;
        EXPECT_EQ(Entry(bit).refCount, 0) << bit;
    }
    EXPECT_TRUE(OtherCanTake(0x826));

    // A reference held before the call survives the failed call.
    ASSERT_EQ(KVLIBCFileLock(0x806, 0), 0);
    EXPECT_EQ(KVLIBCFileLock(0x816, 0), -1);
    EXPECT_EQ(Entry(0x800).refCount, 1);
    EXPECT_EQ(KVLIBCFileUnlock(0x800), 0);
}

TEST(FileLock, RetriesUntilTimeOutOrRelease)
{
    {
        Holder busy(0x806);
        ASSERT_TRUE(busy.held());
        auto t0 = Clock::now();
        EXPECT_EQ(KVLIBCFileLock(0x805, 1), -1);
        double took = SecondsSince(t0);
        EXPECT_GE(took, 0.95);  // 21 attempts, 50 ms apart
        EXPECT_LT(took, 20.0);
        EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    }
    Holder brief(0x806, 300);
    ASSERT_TRUE(brief.held());
    auto t0 = Clock::now();
    EXPECT_EQ(KVLIBCFileLock(0x806, 60), 0);
    EXPECT_LT(SecondsSince(t0), 30.0);
    EXPECT_EQ(KVLIBCFileUnlock(0x800), 0);
}

TEST(FileLock, AWaiterHoldsNoneOfItsOtherLocks)
{
    // lock_gr is held elsewhere; the waiter for lock_pw and lock_gr must not
    // sit on lock_pw meanwhile, or a third process could not take it.
    Holder gr(0x26, 2000);
    ASSERT_TRUE(gr.held());
    const pid_t waiter = fork();
    if (waiter == 0) {
        KVLIBCFileLockCloseAll();
        const int rc = KVLIBCFileLock(0x36, 5);
        _exit(rc == 0 && Entry(0x10).fp && Entry(0x20).fp ? 0 : 1);
    }
    usleep(150 * 1000);
    // The waiter holds lock_pw for a moment at each of its tries, so one try
    // of ours may meet it there: ours are spread over a second, well before
    // lock_gr is let go.
    const bool taken = InOtherProcess([] {
                           for (int i = 0; i < 50; ++i) {
                               if (KVLIBCFileLock(0x16, 0) == 0)
                                   return 0;
                               usleep(20 * 1000);
                           }
                           return 1;
                       }) == 0;
    EXPECT_TRUE(taken) << "the waiter keeps lock_pw while it waits";
    int status = 0;
    ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the waiter never had both";
}

TEST(FileLock, ContendedUpdatesAreNeitherLostNorDoubled)
{
    const char* counter = "/tmp/lock-counter";
    WriteFile(counter, "0");
    const int kProcesses = 6, kEach = 150;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            KVLIBCFileLockCloseAll();
            for (int i = 0; i < kEach; ++i) {
                if (KVLIBCFileLock(0x806, 5) != 0)
                    _exit(1);
                const long n = std::stol(ReadFile(counter));
                WriteFile(counter, std::to_string(n + 1));
                if (KVLIBCFileUnlock(0x800) != 0)
                    _exit(2);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadFile(counter), std::to_string(kProcesses * kEach));
}

// The waiter's wake-up must leave a program's own signal handling alone; a
// program that handles that signal itself still gets its locks and time-outs.
TEST(FileLock, WaitingLeavesTheProgramsSignalsAlone)
{
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "signal handled by the program" : "signal left to the library");
        static volatile sig_atomic_t hits;
        hits = 0;
        struct sigaction mine {}, before {};
        mine.sa_handler = [](int) { hits = hits + 1; };
        sigemptyset(&mine.sa_mask);
        ASSERT_EQ(sigaction(SIGRTMIN, own ? &mine : nullptr, &before), 0);
        sigset_t maskBefore;
        ASSERT_EQ(sigprocmask(SIG_SETMASK, nullptr, &maskBefore), 0);
        {
            Holder busy(0x806);
            ASSERT_TRUE(busy.held());
            auto t0 = Clock::now();
            EXPECT_EQ(KVLIBCFileLock(0x806, 1), -1);
            EXPECT_GE(SecondsSince(t0), 0.95);
            EXPECT_LT(SecondsSince(t0), 20.0);
        }
        Holder brief(0x806, 200);
        ASSERT_TRUE(brief.held());
        EXPECT_EQ(KVLIBCFileLock(0x806, 5), 0);
        EXPECT_EQ(KVLIBCFileUnlock(0x800), 0);
        usleep(30 * 1000);  // a late timer signal would arrive by now
        struct sigaction after {};
        ASSERT_EQ(sigaction(SIGRTMIN, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, own ? mine.sa_handler : SIG_DFL);
        sigset_t maskAfter;
        ASSERT_EQ(sigprocmask(SIG_SETMASK, nullptr, &maskAfter), 0);
        EXPECT_EQ(sigismember(&maskAfter, SIGRTMIN), sigismember(&maskBefore, SIGRTMIN));
        EXPECT_EQ(hits, 0);
        sigaction(SIGRTMIN, &before, nullptr);
    }
}

TEST(FileLock, CloseAllKeepsTheParentsLock)
{
    ASSERT_EQ(KVLIBCFileLock(0x806, 0), 0);
    // The child drops its copies; the flock stays with the parent.
    EXPECT_EQ(InOtherProcess([] {
                  const KVLIBFILELOCK& e = Entry(0x800);
                  if (e.fp || e.refCount)
                      return 2;
                  return KVLIBCFileLock(0x806, 0) == 0 ? 1 : 0;
              }),
              0);
    EXPECT_FALSE(OtherCanTake(0x805));
    EXPECT_EQ(Entry(0x800).refCount, 1);

    // In this process, closing releases (nothing else has the file open).
    EXPECT_EQ(KVLIBCFileLockCloseAll(), 0);
    EXPECT_EQ(Entry(0x800).fp, nullptr);
    EXPECT_EQ(Entry(0x800).refCount, 0);
    EXPECT_TRUE(OtherCanTake(0x806));
}

// A process keeps the lock files it unlocked open for its next locks, but
// one no longer at its name is not locked again: the next lock opens the
// file another process locks now.
TEST(FileLock, AFileNoLongerAtItsNameIsOpenedAgain)
{
    const std::string path = Entry(KVLIB_LOCK_PW).szPath;
    const std::function<int()> changes[] = {
        [&] { return unlink(path.c_str()); },
        [&] {
            const std::string other = path + ".new";
            const int fd = open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd >= 0 && close(fd) == 0 ? rename(other.c_str(), path.c_str()) : -1;
        },
    };
    for (const auto& change : changes) {
        ASSERT_EQ(KVLIBCFileLock(KVLIB_LOCK_PW | KVLIB_LOCK_SH, 0), 0);
        ASSERT_EQ(KVLIBCFileUnlock(KVLIB_LOCK_PW), 0);
        ASSERT_EQ(change(), 0);
        Holder other(KVLIB_LOCK_PW | KVLIB_LOCK_EX);
        ASSERT_TRUE(other.held());
        EXPECT_NE(KVLIBCFileLock(KVLIB_LOCK_PW | KVLIB_LOCK_SH, 0), 0) << "the old file was locked";
    }
    ASSERT_EQ(KVLIBCFileLock(KVLIB_LOCK_PW | KVLIB_LOCK_SH, 0), 0);
    EXPECT_EQ(KVLIBCFileUnlock(KVLIB_LOCK_PW), 0);
}

// A program may close the descriptor of a kept lock file and get the same
// number for a file of its own: the next lock neither locks that file nor
// closes it.
TEST(FileLock, AKeptDescriptorTheProgramReusedIsLeftToIt)
{
    ASSERT_EQ(KVLIBCFileLock(KVLIB_LOCK_PW | KVLIB_LOCK_SH, 0), 0);
    const int kept = fileno(Entry(KVLIB_LOCK_PW).fp);
    ASSERT_EQ(KVLIBCFileUnlock(KVLIB_LOCK_PW), 0);
    const int own = open("/tmp/own-file", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(own, 0);
    ASSERT_EQ(dup2(own, kept), kept);
    close(own);
    Holder other(KVLIB_LOCK_PW | KVLIB_LOCK_EX);
    ASSERT_TRUE(other.held());
    EXPECT_NE(KVLIBCFileLock(KVLIB_LOCK_PW | KVLIB_LOCK_SH, 0), 0) << "the program's file was locked";
    struct stat st, mine;
    ASSERT_EQ(stat("/tmp/own-file", &mine), 0);
    ASSERT_EQ(fstat(kept, &st), 0) << "the program's file was closed";
    EXPECT_EQ(st.st_ino, mine.st_ino);
    EXPECT_EQ(flock(kept, LOCK_EX | LOCK_NB), 0) << "the program's file is locked by the library";
    close(kept);
}

TEST(FileLock, LockFilesAreNotInherited)
{
    ASSERT_EQ(KVLIBCFileLock(0x40006, 0), 0);
    int fd = fileno(Entry(0x40000).fp);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(KVLIBCFileUnlock(0x40000), 0);
}

TEST(FileLock, BadRequests)
{
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCFileLock(0x800 | 0x8, 0), -1);  // LOCK_UN is no mode to take
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCFileLock(0x800, 0), -1);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCFileLock(0x806, -1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    EXPECT_EQ(Entry(0x800).fp, nullptr);
}

TEST(LockGuard, ReleasedOnEveryWayOut)
{
    constexpr unsigned kBits = KVLIB_LOCK_PW | KVLIB_LOCK_GR;
    try {
        kivo::LockGuard lock(kBits, true, 0);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(OtherCanTake(KVLIB_LOCK_GR | KVLIB_LOCK_SH));
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_TRUE(OtherCanTake(kBits | KVLIB_LOCK_EX)) << "a throw between take and release kept the locks";
    EXPECT_EQ(Entry(KVLIB_LOCK_PW).fp, nullptr);

    {
        kivo::LockGuard lock(kBits, false, 0);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(OtherCanTake(KVLIB_LOCK_PW | KVLIB_LOCK_SH)) << "shared means shared";
        EXPECT_EQ(lock.Release(), 0);
        EXPECT_FALSE(lock);
        EXPECT_TRUE(OtherCanTake(kBits | KVLIB_LOCK_EX));
        // Taken again here: the guard's end must not release what it no longer holds.
        ASSERT_EQ(KVLIBCFileLock(KVLIB_LOCK_PW | KVLIB_LOCK_EX, 0), 0);
    }
    EXPECT_FALSE(OtherCanTake(KVLIB_LOCK_PW | KVLIB_LOCK_SH));
    EXPECT_EQ(KVLIBCFileUnlock(KVLIB_LOCK_PW), 0);
}

TEST(LockGuard, BusyIsNotHeldAndSaysSo)
{
    Holder gr(KVLIB_LOCK_GR | KVLIB_LOCK_EX);
    ASSERT_TRUE(gr.held());
    KVLIBCErrSet(0, nullptr, 0);
    kivo::LockGuard lock(KVLIB_LOCK_PW | KVLIB_LOCK_GR, false, 0);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    EXPECT_EQ(Entry(KVLIB_LOCK_PW).fp, nullptr) << "all or nothing";
    EXPECT_EQ(lock.Release(), 0);
}

TEST(LockDir, CreatesDirectoryAndMissingFiles)
{
    RemoveAll("/tmp/lock");
    mode_t mask = umask(0);
    int made = KVLIBCFileLockCheckDir();
    umask(mask);
    ASSERT_EQ(made, 0);
    struct stat st;
    ASSERT_EQ(lstat("/tmp/lock", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Whatever the umask, only root can open a lock file, so only root can hold one.
    for (const KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
        ASSERT_EQ(lstat(e->szPath, &st), 0) << e->szPath;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u) << e->szPath;
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_size, 0);
    }
    // A lock file deleted behind our back comes back empty with the next lock.
    unlink("/tmp/lock/lock_pkg");
    ASSERT_EQ(KVLIBCFileLock(0x10000006, 0), 0);
    EXPECT_EQ(ReadFile("/tmp/lock/lock_pkg"), "");
    EXPECT_EQ(KVLIBCFileUnlock(0x10000000), 0);
    // So does the whole folder.
    RemoveAll("/tmp/lock");
    ASSERT_EQ(KVLIBCFileLock(0x16, 0), 0);
    EXPECT_TRUE(S_ISREG(Lstat("/tmp/lock/lock_pw").st_mode));
    EXPECT_EQ(KVLIBCFileUnlock(0x10), 0);
}

namespace {

void PlantOwnedBy(const char* path, uid_t uid)
{
    lchown(path, uid, uid);
}

}  // namespace

// Another user (or an older library) got to the folder or a lock file
// first: what is there is put aside, root makes its own and the lock goes on,
// never writing through the plant.
TEST(LockDir, PutsAsideWhatOthersPlanted)
{
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"symlink to a folder", [] { mkdir("/tmp/kv-elsewhere", 0777); symlink("/tmp/kv-elsewhere", "/tmp/lock"); }},
        {"regular file of another user",
         [] {
             WriteFile("/tmp/lock", "x", 0666);
             PlantOwnedBy("/tmp/lock", 1000);
         }},
        {"FIFO", [] { mkfifo("/tmp/lock", 0666); }},
        {"folder of another user",
         [] {
             mkdir("/tmp/lock", 0777);
             chmod("/tmp/lock", 0777);
             WriteFile("/tmp/lock/lock_pw", "", 0666);
             PlantOwnedBy("/tmp/lock/lock_pw", 1000);
             PlantOwnedBy("/tmp/lock", 1000);
         }},
        {"world-writable folder of root's", [] { mkdir("/tmp/lock", 0755); chmod("/tmp/lock", 01777); }},
        {"lock file is a symlink",
         [] {
             mkdir("/tmp/lock", 0755);
             symlink("/tmp/kv-victim", "/tmp/lock/lock_kivoinfo");
         }},
        {"lock file is a hard link",
         [] {
             mkdir("/tmp/lock", 0755);
             WriteFile("/tmp/kv-victim", "keep", 0600);
             link("/tmp/kv-victim", "/tmp/lock/lock_kivoinfo");
         }},
        {"lock file is a folder", [] { mkdir("/tmp/lock", 0755); mkdir("/tmp/lock/lock_kivoinfo", 0755); }},
        {"lock file readable by all", [] { mkdir("/tmp/lock", 0755); WriteFile("/tmp/lock/lock_kivoinfo", "", 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll("/tmp/lock");
        RemoveAll("/tmp/kv-elsewhere");
        RemoveAll("/tmp/kv-victim");
        MustRun("rm -rf /tmp/lock.aside.*");
        c.make();
        const bool victim = FileExists("/tmp/kv-victim");
        KVLIBCErrSet(0, nullptr, 0);
        ASSERT_EQ(KVLIBCFileLock(0x816, 0), 0) << std::hex << KVLIBCErrGet();
        struct stat st = Lstat("/tmp/lock");
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        for (const char* f : {"/tmp/lock/lock_kivoinfo", "/tmp/lock/lock_pw"}) {
            st = Lstat(f);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
            EXPECT_EQ(st.st_uid, 0u) << f;
            EXPECT_EQ(st.st_nlink, 1u) << f;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        }
        EXPECT_EQ(KVLIBCFileUnlock(0x810), 0);
        EXPECT_EQ(KVLIBCFileLockCheckDir(), 0);
        if (victim)
            EXPECT_EQ(ReadFile("/tmp/kv-victim"), "keep");
        else
            EXPECT_FALSE(FileExists("/tmp/kv-victim"));
        EXPECT_FALSE(FileExists("/tmp/kv-elsewhere/lock_kivoinfo"));
    }
    RemoveAll("/tmp/lock");
    RemoveAll("/tmp/kv-elsewhere");
    RemoveAll("/tmp/kv-victim");
    MustRun("rm -rf /tmp/lock.aside.*");
}

// Once the folder has been looked at, a lock opens only its own files: no
// walk of the folder per lock.
TEST(LockDir, CheckedOncePerProcess)
{
    ASSERT_EQ(KVLIBCFileLockCheckDir(), 0);
    SyscallTrace trace("getdents64,lstat,newfstatat,statx,openat");
    ASSERT_TRUE(trace.ok());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(KVLIBCFileLock(0x76, 0), 0);
        ASSERT_EQ(KVLIBCFileUnlock(0x70), 0);
    }
    const std::vector<std::string> calls = trace.Stop();
    size_t opens = 0;
    for (const std::string& c : calls) {
        EXPECT_EQ(c.find("getdents"), std::string::npos) << c;
        EXPECT_EQ(c.find("lock_kivoinfo"), std::string::npos) << "a file not asked for was looked at: " << c;
        opens += c.find("openat") != std::string::npos && c.find("lock_") != std::string::npos;
    }
    // Each file once: an unlocked file stays open for the next lock.
    EXPECT_EQ(opens, 3u);
}

namespace {

// Runs fn in a forked process of uid and gid 1000 and gives its result.
int AsOtherUser(const std::function<int()>& fn)
{
    return InOtherProcess([&] {
        if (setgroups(0, nullptr) != 0 || setgid(1000) != 0 || setuid(1000) != 0)
            return 99;
        return fn();
    });
}

}  // namespace

TEST(LockDir, OtherUsersCannotHoldRootsLocks)
{
    RemoveAll("/tmp/lock");
    ASSERT_EQ(KVLIBCFileLockCheckDir(), 0);
    chmod("/", 0755);
    // Not openable, so not lockable, by another user.
    EXPECT_EQ(AsOtherUser([] {
                  for (const KVLIBFILELOCK* e = kivo::core::lock::Table(); e->bit; ++e) {
                      const int fd = open(e->szPath, O_RDONLY | O_NONBLOCK);
                      if (fd >= 0)
                          return 1;
                  }
                  return 0;
              }),
              0);
    // Its readers go on without a lock, at once, while root writes; its
    // writers are refused at once, and it makes nothing in the folder.
    ASSERT_EQ(KVLIBCFileLock(0x76, 0), 0);
    EXPECT_EQ(AsOtherUser([] {
                  if (KVLIBCFileLock(0x75, 5) != 0 || Entry(0x10).fp)
                      return 1;
                  if (KVLIBCFileUnlock(0x70) != 0)
                      return 2;
                  KVLIBCErrSet(0, nullptr, 0);
                  const auto t0 = Clock::now();
                  if (KVLIBCFileLock(0x16, 5) != -1 || KVLIBCErrGet() != ERR_LOCK_BUSY)
                      return 3;
                  if (SecondsSince(t0) > 3.0)
                      return 4;
                  return KVLIBCFileLockCheckDir() == 0 ? 0 : 5;
              }),
              0);
    EXPECT_EQ(KVLIBCFileUnlock(0x70), 0);

    // A folder planted before root came, with files its planter holds locked
    // as long as it likes: root's writer takes its locks at once all the same.
    RemoveAll("/tmp/lock");
    chmod("/tmp", 01777);
    HoldingChild planter([] {
        char ok = 'n';
        if (setgroups(0, nullptr) == 0 && setgid(1000) == 0 && setuid(1000) == 0 && mkdir("/tmp/lock", 0777) == 0 &&
            chmod("/tmp/lock", 0777) == 0) {
            ok = 'y';
            for (const char* f : {"/tmp/lock/lock_pw", "/tmp/lock/lock_gr", "/tmp/lock/lock_smb"}) {
                const int fd = open(f, O_RDWR | O_CREAT, 0666);
                if (fd < 0 || flock(fd, LOCK_EX) != 0)
                    ok = 'n';
            }
        }
        return ok;
    });
    EXPECT_EQ(planter.answer(), 'y');
    EXPECT_EQ(Lstat("/tmp/lock").st_uid, 1000u);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCFileLock(0x76, 0), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(Lstat("/tmp/lock").st_uid, 0u);
    EXPECT_EQ(KVLIBCFileUnlock(0x70), 0);
    planter.Release();
    MustRun("rm -rf /tmp/lock.aside.*");
}
