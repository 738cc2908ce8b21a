/*
 * Holds two steps of the Time Machine operations: reading the current share once the caller's
 * argument is known not to be null, and restarting the mDNS service. Both log their failures and
 * return -1.
 */
#include "internal.h"
#include "kivo_afp.h"
#include "kivo_cxx/log.h"
#include "kivo_service.h"
#include "kvlib_error.h"

namespace kivo::afp {

int CurrentShare(const char* szArg, char* szBuf, int cbBuf)
{
    if (!szArg) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    const int r = KIVOAFPTimeMachineGet(szBuf, cbBuf);
    if (r < 0)
        KIVO_LOG(LOG_ERR, "Failed to get time machine share, errno=0x[%X]", KVLIBCErrGet());
    return r;
}

int RestartAdvertiser()
{
    if (KVLIBNetService(KIVO_SERVICE_MDNS, KIVO_SERVICE_RESTART, nullptr) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to restart mDNS service. errno=0x%X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace kivo::afp
