/*
 * Stores an interface's MTU under its own key in the shared configuration file, holding an
 * exclusive lock around the write.
 */
#include <cstdio>

#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

namespace {
constexpr unsigned kKivoinfoExclusive = 0x800 | 0x6;
constexpr int kMtuLockTimeoutSec = 5;
}  // namespace

extern "C" int KIVONetConfSetMtuValue(const char *szMtu, const char *szIfName)
{
    if (!szMtu || !szIfName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Fits a 16-character name: 16 + 4 for "_mtu" + 1 for the terminator = 21.
    char key[21];
    snprintf(key, sizeof key, "%s_mtu", szIfName);

    if (KVLIBCFileLock(kKivoinfoExclusive, kMtuLockTimeoutSec) != 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to lock kivoinfo");
        return -1;
    }
    int ret = 0;
    if (KVLIBCFileSetKeyValue("/etc/kivoinfo.conf", key, szMtu, "%s=\"%s\"\n") < 0) {
        KIVO_LOG(LOG_ERR, "Failed to set %s MTU config value" KIVO_ERR_STATE_FMT, szIfName,
                 KIVO_ERR_STATE_ARGS);
        ret = -1;
    }
    // Reached after a failed write too, so the lock is not left held. A failed unlock turns a
    // successful write into -1.
    if (KVLIBCFileUnlock(kKivoinfoExclusive) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to unlock kivoinfo" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        ret = -1;
    }
    return ret;
}
