/*
 * Copies the configured time zone to the caller under a shared lock and reports the size it needs.
 * Once the lock is taken, each path runs through the unlock at the end, even for bad arguments.
 */
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

using namespace kivo::timecfg;

extern "C" int KIVOZoneGet(char *szBuf, int len, int *pNeeded)
{
    if (KVLIBCFileLock(kLockSh, kLockTimeoutSec) != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    int ret = -1;
    char zone[256] = {};
    if (!((szBuf || len == 0) && pNeeded)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    } else if ((*pNeeded = KVLIBCFileGetKeyValue(kInfo, "timezone", zone, sizeof zone, 0)) > 0) {
        // A null buffer with length 0 only asks for the size.
        if (!szBuf && len == 0) {
            ret = 0;
        } else if (len < *pNeeded) {
            // *pNeeded is already set here, so the caller can try again with a larger buffer.
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        } else {
            std::memcpy(szBuf, zone, *pNeeded);
            ret = 0;
        }
    }
    if (KVLIBCFileUnlock(kLockBits) != 0) {
        KVLIBC_ERR_SET(ERR_UNLOCK_FAILED);
        return -1;
    }
    return ret;
}
