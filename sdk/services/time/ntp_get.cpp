/*
 * Reads the NTP settings into the caller's struct. The whole read happens under the lock that
 * KIVONtpSetEx also takes, so the fields can't mix values from before and after a change made
 * there. Success is 1, not 0.
 */
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

using namespace kivo::timecfg;

namespace {

// Gives 1 only for "yes" in any case; a missing key reads as off.
int ReadSwitch(const char *szKey)
{
    char value[64] = {};
    return KVLIBCFileGetKeyValue(kInfo, szKey, value, sizeof value, 0) > 0 &&
           strcasecmp(value, "yes") == 0;
}

}  // namespace

extern "C" int KIVONtpGet(PKIVONTP pOut)
{
    if (!pOut)
        return -1;
    if (KVLIBCFileLock(kLockEx, kLockTimeoutSec) != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    pOut->clientOn = ReadSwitch("run_ntp_client");
    pOut->serverOn = ReadSwitch("run_ntp_server");
    std::memset(pOut->szPeriod, 0, sizeof pOut->szPeriod);
    std::memset(pOut->szServer, 0, sizeof pOut->szServer);
    std::memset(pOut->szBackupServer, 0, sizeof pOut->szBackupServer);
    // A missing (or oversized) value leaves its field empty.
    const struct {
        const char *key;
        char *field;
        int size;
    } texts[] = {{"ntpdate_period", pOut->szPeriod, sizeof pOut->szPeriod},
                 {"ntpdate_server", pOut->szServer, sizeof pOut->szServer},
                 {"ntpdate_server_backup", pOut->szBackupServer, sizeof pOut->szBackupServer}};
    // The field is cleared again after a failed read, so that no part of a value can remain in it.
    for (const auto &t : texts)
        if (KVLIBCFileGetKeyValue(kInfo, t.key, t.field, t.size, 0) <= 0)
            std::memset(t.field, 0, t.size);
    // A failed unlock gives -1 even though the fields are already filled in.
    if (KVLIBCFileUnlock(kLockBits) != 0) {
        KVLIBC_ERR_SET(ERR_UNLOCK_FAILED);
        return -1;
    }
    return 1;
}
