/*
 * Applies an MTU to the running interface if its speed is 1000 or 10000, and then stores it in the
 * configuration at any speed.
 */
#include <unistd.h>

#include "kivo_cxx/log.h"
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
        KIVO_LOG(LOG_ERR, "Can not get EthInfo(%X).", KVLIBCErrGet());
        // This speed fails the test below, so the live change and its wait are skipped.
        info.speed = 100;
        ret = -1;
    }
    if (info.speed == 1000 || info.speed == 10000) {
        if (KIVONetSetMtuEth(szMtu, szIfName) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to ifconfig MTU Value(0x%04X)", KVLIBCErrGet());
            ret = -1;
        }
        sleep(kSettleSeconds);
    }
    // The value is stored even after an earlier failure, but ret still reports that failure as -1.
    if (KIVONetConfSetMtuValue(szMtu, szIfName) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to ifconfig MTU Value(0x%04X)", KVLIBCErrGet());
        return -1;
    }
    return ret;
}
