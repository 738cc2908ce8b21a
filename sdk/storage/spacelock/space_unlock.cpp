/*
 * Gives a space lock back by raising its semaphore by one; with SEM_UNDO this also cancels the
 * undo recorded when the same process took it.
 */
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_space_lock.h"
#include "kvlib_error.h"

extern "C" void KIVOSpaceUnlock(int semId)
{
    if (semId < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return;
    }
    if (kivo::storage::spacelock::SemStep(semId, 1, -1) != 0) {
        KIVO_LOG(LOG_ERR, "semop fail semid %d errno = %m\n", semId);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    }
}
