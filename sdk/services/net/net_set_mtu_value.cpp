#include <syslog.h>
#include <unistd.h>

#include "kivo_net.h"
#include "kvlib_error.h"

namespace {
// The link renegotiates after an MTU change; callers expect it back up.
constexpr unsigned kSettleSeconds = 5;
}  // namespace

extern "C" int KIVONetSetMtuValue(const char *szMtu, const char *szIfName)
{
    if (!szMtu || !szIfName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int ret = 0;
    KIVOETHINFO info{0, 0, 0};
    if (KIVONetGetEthInfo(&info, szIfName) != 0) {
        syslog(LOG_ERR, "%s:%d Can not get EthInfo(%X).", __FILE_NAME__, __LINE__, KVLIBCErrGet());
        info.speed = 100;
        ret = -1;
    }
    if (info.speed == 1000 || info.speed == 10000) {
        if (KIVONetSetMtuEth(szMtu, szIfName) != 0) {
            syslog(LOG_ERR, "%s:%d Failed to ifconfig MTU Value(0x%04X)", __FILE_NAME__, __LINE__,
                   KVLIBCErrGet());
            ret = -1;
        }
        sleep(kSettleSeconds);
    }
    if (KIVONetConfSetMtuValue(szMtu, szIfName) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to ifconfig MTU Value(0x%04X)", __FILE_NAME__, __LINE__,
               KVLIBCErrGet());
        return -1;
    }
    return ret;
}
