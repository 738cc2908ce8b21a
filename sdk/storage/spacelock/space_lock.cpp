/*
 * Takes a space lock by id and returns its semaphore id, the handle for the later unlock.
 * LockSemaphore finds or makes the set, then SemStep lowers its value from 1 to 0 within
 * timeoutSec.
 */
#include <cerrno>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_space_lock.h"
#include "kvlib_error.h"

using namespace kivo::storage::spacelock;

extern "C" int KIVOSpaceLock(int lockId, int timeoutSec)
{
    const char* szFile = LockFile(lockId);
    if (!szFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A set removed since this process last used it is opened again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool taken = false;
        const int semId = LockSemaphore(szFile, &taken);
        // When taken is set, the value is already down to 0 for this caller; another step would
        // wait on its own lock.
        if (semId < 0 || taken)
            return semId;
        if (SemStep(semId, -1, timeoutSec) == 0)
            return semId;
        if (errno == EAGAIN) {
            KVLIBC_ERR_SET(ERR_TIMED_OUT);
            return -1;
        }
        // The set was removed, perhaps during the wait; the next round opens a new one and waits
        // with the full timeoutSec again.
        if (errno == EIDRM || errno == EINVAL) {
            ForgetSemaphore(semId);
            continue;
        }
        KIVO_LOG(LOG_ERR, "semop fail semid %X errno = %m\n", semId);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    KIVO_LOG(LOG_ERR, "semop fail for %s errno = %m\n", szFile);
    KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return -1;
}
