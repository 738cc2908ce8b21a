/*
 * Exercises a lock between processes that rests on System V semaphores, with a lock file for an id
 * under SZD_SPACE_LOCK. KIVOSpaceLock takes an id and a time-out in seconds and returns the
 * semaphore set, which the caller passes to KIVOSpaceUnlock. A value of 1 means free and 0 means
 * held. Most tests fork, because waiting, sudden death and lost updates only show between
 * processes. Sets live in the kernel and files in the folder, so the tests remove either one and
 * expect the lock to recover.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "helper_process.h"
#include "kivo_space_lock.h"
#include "kvlib_error.h"

using namespace kivo::test;
using Clock = std::chrono::steady_clock;

namespace {

// On Linux the program has to define this argument type for semctl itself.
union SemArg {
    int val;
    struct semid_ds* buf;
};

const std::string kLunFile = SZD_SPACE_LOCK "/action_iscsi_lun_conf.lock";

// Gives 1 for a free lock, 0 for a held one and -1 if the set no longer exists.
int SemValue(int semId)
{
    return semctl(semId, 0, GETVAL);
}

// A forked process that takes a lock and holds it until told to go (or is
// killed). ok() tells whether it got the lock.
class Holder {
public:
    // The child's answer is the parent's only news of the lock, since id_ is set in the child's
    // own memory and stays -1 in the parent.
    explicit Holder(int lockId)
        : child_(
              [this, lockId] {
                  id_ = KIVOSpaceLock(lockId, 5);
                  return id_ >= 0 ? 'y' : 'n';
              },
              [this] {
                  if (id_ >= 0)
                      KIVOSpaceUnlock(id_);
              })
    {
    }
    bool ok() const { return child_.answer() == 'y'; }
    void Release() { child_.Release(); }
    void Kill() { child_.Kill(); }

private:
    // Members are initialised in declaration order, so the -1 is in place before child_ is built
    // with functions that use id_.
    int id_ = -1;  // the child's, before child_
    HoldingChild child_;
};

// A child ended by a signal gives -1, which cannot be confused with an exit code of 0.
int ExitStatus(pid_t pid)
{
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(SpaceLock, IdsOutsideTheTableAndUnlockOfNoLock)
{
    // An id is a single bit, not a mask: 0x3 joins two valid ids and is refused, and 0x200 lies
    // just past the last one, 0x100.
    for (int id : {0, 0x3, 0x200, -1}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOSpaceLock(id, 1), -1) << id;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << id;
    }
    KVLIBCErrSet(0, nullptr, 0);
    KIVOSpaceUnlock(-1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(SpaceLock, EveryIdHasItsOwnRootOnlySemaphore)
{
    const int ids[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100};
    std::vector<int> sems;
    for (int id : ids) {
        // The locks stay held together until the second loop, which shows that one process can own
        // several and that no two ids share a set.
        const int sem = KIVOSpaceLock(id, 1);
        ASSERT_GE(sem, 0) << id;
        EXPECT_EQ(SemValue(sem), 0) << id;
        for (int other : sems)
            EXPECT_NE(other, sem) << id;
        sems.push_back(sem);
        struct semid_ds ds = {};
        SemArg arg;
        arg.buf = &ds;
        ASSERT_EQ(semctl(sem, 0, IPC_STAT, arg), 0);
        EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u) << id;
    }
    for (int sem : sems) {
        KIVOSpaceUnlock(sem);
        EXPECT_EQ(SemValue(sem), 1);
    }
    struct stat st;
    // lstat does not follow links, so a link in place of the file would fail the regular-file
    // check.
    ASSERT_EQ(lstat(kLunFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SpaceLock, SecondProcessWaitsForTheHolderThenTimesOut)
{
    Holder holder(KIVO_SPACE_LOCK_ISCSI_LUN);
    ASSERT_TRUE(holder.ok());
    auto t0 = Clock::now();
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_LUN, 2), -1);
    const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_EQ(KVLIBCErrGet(), ERR_TIMED_OUT);
    // The lower bound leaves a little slack under the 2 seconds asked for; the upper one just
    // catches a wait that ignores its time-out.
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 30.0);
    // A time-out of 0 is one attempt.
    t0 = Clock::now();
    EXPECT_EQ(KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_LUN, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_TIMED_OUT);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 5.0);
    // Another id is not held.
    const int other = KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_ACL, 0);
    EXPECT_GE(other, 0);
    KIVOSpaceUnlock(other);

    // A waiter gets the lock as soon as the holder lets it go.
    pid_t waiter = fork();
    if (waiter == 0) {
        // A time-out of -1 waits without a limit. The child leaves through _exit, so it does not
        // run the parent's cleanup, and its semaphore undo gives the lock back.
        const int sem = KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_LUN, -1);
        _exit(sem >= 0 ? 0 : 1);
    }
    // Gives the child time to start waiting. If it is slower than that, it finds the lock free and
    // the test still passes.
    usleep(200 * 1000);
    holder.Release();
    EXPECT_EQ(ExitStatus(waiter), 0);
}

TEST(SpaceLock, AKilledHolderFreesTheLock)
{
    Holder holder(KIVO_SPACE_LOCK_ISCSI_TARGET);
    ASSERT_TRUE(holder.ok());
    // Proves the lock is really held before the kill, so the success afterwards must come from the
    // kernel undoing the dead child's operation.
    EXPECT_EQ(KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_TARGET, 0), -1);
    holder.Kill();
    const int sem = KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_TARGET, 2);
    ASSERT_GE(sem, 0);
    KIVOSpaceUnlock(sem);
}

TEST(SpaceLock, ARemovedLockFolderOrSetComesBack)
{
    int sem = KIVOSpaceLock(KIVO_SPACE_LOCK_BATCH, 1);
    ASSERT_GE(sem, 0);
    KIVOSpaceUnlock(sem);
    // Deletes the lock files but not the semaphore sets, so the next call has to create the folder
    // and file again.
    RemoveAll("/tmp/space");
    sem = KIVOSpaceLock(KIVO_SPACE_LOCK_BATCH, 1);
    ASSERT_GE(sem, 0);
    EXPECT_TRUE(FileExists(SZD_SPACE_LOCK "/action_batch.lock"));
    KIVOSpaceUnlock(sem);
    // The set itself removed under a process that used it before.
    ASSERT_EQ(semctl(sem, 0, IPC_RMID), 0);
    // Any set number the process still remembers is now invalid, so the call has to notice that
    // and make a new set.
    const int again = KIVOSpaceLock(KIVO_SPACE_LOCK_BATCH, 1);
    ASSERT_GE(again, 0);
    EXPECT_NE(again, sem);
    KIVOSpaceUnlock(again);
}

// A maker killed between creating the set and giving it its value leaves a
// set of value 0 that no one ever took: the next caller must get the lock.
TEST(SpaceLock, ASetLeftWithoutItsFirstValueIsUsable)
{
    const std::string file = SZD_SPACE_LOCK "/action_lunbkpfile_conf.lock";
    int sem = KIVOSpaceLock(KIVO_SPACE_LOCK_LUNBKP_FILE, 1);
    ASSERT_GE(sem, 0);
    KIVOSpaceUnlock(sem);
    ASSERT_EQ(semctl(sem, 0, IPC_RMID), 0);
    // The key must come from the same file and project number as the library's own, or this set
    // would not be the one it finds. The child confirms the match by comparing the returned set
    // with left.
    const key_t key = ftok(file.c_str(), 0);
    // IPC_EXCL makes sure the set is new, and on Linux a new semaphore starts at 0, just like a
    // held lock.
    const int left = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(left, 0);
    ASSERT_EQ(SemValue(left), 0);
    pid_t child = fork();
    if (child == 0) {
        // A fresh process: nothing remembered of the old set.
        const int s = KIVOSpaceLock(KIVO_SPACE_LOCK_LUNBKP_FILE, 1);
        _exit(s == left && SemValue(s) == 0 ? 0 : 1);
    }
    EXPECT_EQ(ExitStatus(child), 0);
    // The child's undo gave the value back when it ended.
    EXPECT_EQ(SemValue(left), 1);
}

TEST(SpaceLock, FoldersOthersCanChangeAreRefused)
{
    RemoveAll("/tmp/space");
    // The parent folder gets ordinary permissions, so the refusals below come from the lock folder
    // itself.
    ASSERT_EQ(mkdir("/tmp/space", 0755), 0);
    ASSERT_EQ(mkdir("/tmp/elsewhere", 0755), 0);
    ASSERT_EQ(symlink("/tmp/elsewhere", SZD_SPACE_LOCK), 0);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVOSpaceLock(KIVO_SPACE_LOCK_LVM_VG, 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_DIR);
    EXPECT_FALSE(FileExists("/tmp/elsewhere/action_lvm_vg.lock"));
    unlink(SZD_SPACE_LOCK);
    ASSERT_EQ(mkdir(SZD_SPACE_LOCK, 0777), 0);
    // mkdir applies the umask and may drop the write bits for others; chmod sets them for certain.
    chmod(SZD_SPACE_LOCK, 0777);
    EXPECT_EQ(KIVOSpaceLock(KIVO_SPACE_LOCK_LVM_VG, 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_DIR);
    // A link in place of a lock file is not followed.
    chmod(SZD_SPACE_LOCK, 0755);
    // The link target does not exist, so following the link while creating the lock file would
    // make it appear. The folder is acceptable again, hence the different error.
    ASSERT_EQ(symlink("/tmp/elsewhere/x", SZD_SPACE_LOCK "/action_lvm_vg.lock"), 0);
    EXPECT_EQ(KIVOSpaceLock(KIVO_SPACE_LOCK_LVM_VG, 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_FALSE(FileExists("/tmp/elsewhere/x"));
    RemoveAll("/tmp/space");
    RemoveAll("/tmp/elsewhere");
}

TEST(SpaceLock, TwoProcessesLoseNoIncrement)
{
    const std::string counter = "/tmp/space-counter";
    WriteFile(counter, "0");
    // Reading, adding and writing back are separate steps that only the lock keeps together. If
    // both processes read 41, both would write 42 and one step would be lost; 2 times 500 steps
    // must give 1000.
    auto work = [&] {
        for (int i = 0; i < 500; ++i) {
            const int sem = KIVOSpaceLock(KIVO_SPACE_LOCK_ISCSI_MAPPING, 10);
            if (sem < 0)
                return 1;
            FILE* f = std::fopen(counter.c_str(), "r+");
            int n = 0;
            if (!f || std::fscanf(f, "%d", &n) != 1)
                return 1;
            // Returns to the start and also allows the switch from reading to writing on one
            // stream. The number does not get shorter, so no old digits are left behind.
            std::rewind(f);
            std::fprintf(f, "%d", n + 1);
            // Closing flushes the buffer, so it must come before the unlock or the other process
            // could read the old number.
            std::fclose(f);
            KIVOSpaceUnlock(sem);
        }
        return 0;
    };
    pid_t a = fork();
    if (a == 0)
        _exit(work());
    pid_t b = fork();
    if (b == 0)
        _exit(work());
    EXPECT_EQ(ExitStatus(a), 0);
    EXPECT_EQ(ExitStatus(b), 0);
    EXPECT_EQ(ReadFile(counter), "1000");
}

}  // namespace
