// The lock files and their semaphores.
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_space_lock.h"
#include "kvlib_error.h"

namespace kivo::storage::spacelock {

namespace {

struct Entry {
    int id;
    const char* file;
};

constexpr size_t kDirLength = sizeof(SZD_SPACE_LOCK);  // with the '/' after it

constexpr Entry kTable[] = {
    {KIVO_SPACE_LOCK_BATCH, SZD_SPACE_LOCK "/action_batch.lock"},
    {KIVO_SPACE_LOCK_SERVICE, SZD_SPACE_LOCK "/action_service.lock"},
    {KIVO_SPACE_LOCK_LVM_VG, SZD_SPACE_LOCK "/action_lvm_vg.lock"},
    {KIVO_SPACE_LOCK_ISCSI_PROGRESS, SZD_SPACE_LOCK "/action_iscsi_progress.lock"},
    {KIVO_SPACE_LOCK_ISCSI_LUN, SZD_SPACE_LOCK "/action_iscsi_lun_conf.lock"},
    {KIVO_SPACE_LOCK_ISCSI_TARGET, SZD_SPACE_LOCK "/action_iscsi_trg_conf.lock"},
    {KIVO_SPACE_LOCK_ISCSI_MAPPING, SZD_SPACE_LOCK "/action_iscsi_mapping_conf.lock"},
    {KIVO_SPACE_LOCK_ISCSI_ACL, SZD_SPACE_LOCK "/action_iscsi_acl_conf.lock"},
    {KIVO_SPACE_LOCK_LUNBKP_FILE, SZD_SPACE_LOCK "/action_lunbkpfile_conf.lock"},
};

// The set of each lock file this process has opened, known by the file's
// identity: the key ftok made from it stays valid while the file does.
struct Known {
    const char* file = nullptr;
    dev_t dev = 0;
    ino_t ino = 0;
    int semId = -1;
};
Known gKnown[sizeof kTable / sizeof kTable[0]];
// The lock folder, kept open so that each lock looks its file up in one step.
int gDirFd = -1;

Known* KnownOf(const char* szFile)
{
    for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i)
        if (kTable[i].file == szFile)
            return &gKnown[i];
    return nullptr;
}

union SemArg {
    int val;
    struct semid_ds* buf;
};

}  // namespace

const char* LockFile(int lockId)
{
    for (const auto& e : kTable)
        if (e.id == lockId)
            return e.file;
    return nullptr;
}

int LockSemaphore(const char* szFile, bool* pTaken)
{
    *pTaken = false;
    Known* known = KnownOf(szFile);
    struct stat st;
    if (known->semId >= 0 && ::fstatat(gDirFd, szFile + kDirLength, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_dev == known->dev && st.st_ino == known->ino)
        return known->semId;
    known->semId = -1;

    if (!kivo::storage::OwnDir("/tmp/space", 0755) || !kivo::storage::OwnDir(SZD_SPACE_LOCK, 0755)) {
        KIVO_LOG(LOG_ERR, "%s is not a folder of root's own", SZD_SPACE_LOCK);
        KVLIBC_ERR_SET(ERR_LOCK_DIR);
        return -1;
    }
    // The folder may have been made anew since it was opened.
    if (gDirFd >= 0)
        ::close(gDirFd);
    gDirFd = ::open(SZD_SPACE_LOCK, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    UniqueFd fd(::open(szFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        KIVO_LOG(LOG_ERR, "failed to fopen(%s), errno=%m", szFile);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // Every opener holds the file while it looks at the set, so that making
    // the set and giving it its first value are one step for all of them.
    if (::flock(fd.get(), LOCK_EX) != 0) {
        KIVO_LOG(LOG_ERR, "failed to lock %s, errno=%m", szFile);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    const key_t key = ::ftok(szFile, 0);
    if (key == -1) {
        KIVO_LOG(LOG_ERR, "failed to ftok(%s), errno=%m", szFile);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    int semId = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (semId < 0) {
        if (errno != EEXIST) {
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        semId = ::semget(key, 1, 0600);
        if (semId < 0) {
            KIVO_LOG(LOG_ERR, "semget fail (%s) errno = %m", szFile);
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
    }
    // No one has ever taken a set whose last-operation time is 0: it is new,
    // or its maker died before giving it its value. Give it the value and take
    // it at once, still holding the file; from then on the time is set and no
    // one gives it a value again, so no holder's lock can be undone by it.
    struct semid_ds ds = {};
    SemArg arg;
    arg.buf = &ds;
    if (::semctl(semId, 0, IPC_STAT, arg) != 0) {
        KIVO_LOG(LOG_ERR, "semctl fail (%s) errno = %m", szFile);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (ds.sem_otime == 0) {
        arg.val = 1;
        if (::semctl(semId, 0, SETVAL, arg) != 0 || SemStep(semId, -1, 0) != 0) {
            KIVO_LOG(LOG_ERR, "semctl fail (%s) errno = %m", szFile);
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        *pTaken = true;
    }
    known->dev = st.st_dev;
    known->ino = st.st_ino;
    known->semId = semId;
    return semId;
}

void ForgetSemaphore(int semId)
{
    for (auto& k : gKnown)
        if (k.semId == semId)
            k.semId = -1;
}

int SemStep(int semId, int step, int timeoutSec)
{
    struct sembuf op = {0, static_cast<short>(step), SEM_UNDO | IPC_NOWAIT};
    // Mostly the lock is free: one attempt before any clock is read.
    if (::semop(semId, &op, 1) == 0)
        return 0;
    if (errno != EAGAIN || timeoutSec == 0)
        return -1;
    op.sem_flg = SEM_UNDO;
    if (timeoutSec < 0) {
        int r;
        do
            r = ::semop(semId, &op, 1);
        while (r != 0 && errno == EINTR);
        return r;
    }
    struct timespec end;
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += timeoutSec;
    for (;;) {
        struct timespec now, left;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        left.tv_sec = end.tv_sec - now.tv_sec;
        left.tv_nsec = end.tv_nsec - now.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        if (left.tv_sec < 0)
            left = {0, 0};
        if (::semtimedop(semId, &op, 1, &left) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

}  // namespace kivo::storage::spacelock
