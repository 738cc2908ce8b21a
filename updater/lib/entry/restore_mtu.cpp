/*
 * Puts a saved MTU back on eth0; a failed change is logged and gives 0, as does a null value.
 */
#include "entry.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"

extern "C" int UPDTRestoreMTU(const char *szSaved)
{
    if (!szSaved)
        return 0;
    if (KIVONetSetMtuValue(szSaved, "eth0") != 0) {
        KIVO_LOG(LOG_ERR, "failed to change MTU Value of eth0 to %s.", szSaved);
        return 0;
    }
    KIVO_LOG(LOG_ERR, "Change MTU Value of eth0 to %s.", szSaved);
    return 1;
}
