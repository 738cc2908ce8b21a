#include <cstdio>
#include <syslog.h>

#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

namespace {
constexpr unsigned kKivoinfoExclusive = 0x800 | 0x6;
constexpr int kLockTimeoutSec = 5;
}  // namespace

extern "C" int KIVONetConfSetMtuValue(const char *szMtu, const char *szIfName)
{
    if (!szMtu || !szIfName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char key[21];
    snprintf(key, sizeof key, "%s_mtu", szIfName);

    if (KVLIBCFileLock(kKivoinfoExclusive, kLockTimeoutSec) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to lock kivoinfo [0x%04X %s:%d]", __FILE_NAME__, __LINE__,
               KVLIBCErrGet(), KVLIBCErrGetFile(), KVLIBCErrGetLine());
        return -1;
    }
    int ret = 0;
    if (KVLIBCFileSetKeyValue("/etc/kivoinfo.conf", key, szMtu, "%s=\"%s\"\n") < 0) {
        syslog(LOG_ERR, "%s:%d Failed to set %s MTU config value[0x%04X %s:%d]", __FILE_NAME__,
               __LINE__, szIfName, KVLIBCErrGet(), KVLIBCErrGetFile(), KVLIBCErrGetLine());
        ret = -1;
    }
    if (KVLIBCFileUnlock(kKivoinfoExclusive) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to unlock kivoinfo[0x%04X %s:%d]", __FILE_NAME__, __LINE__,
               KVLIBCErrGet(), KVLIBCErrGetFile(), KVLIBCErrGetLine());
        ret = -1;
    }
    return ret;
}
