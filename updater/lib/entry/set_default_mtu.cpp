/*
 * Brings eth0 to an MTU of 1500 and hands out the old value for UPDTRestoreMTU. The result is 1
 * just when the MTU was changed; in the other cases szSaved stays untouched, so a caller must test
 * the result before restoring.
 */
#include <cstdio>
#include <cstring>

#include "entry.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int UPDTSetDefaultMTU(char *szSaved, int cbSaved)
{
    if (!szSaved || cbSaved <= 0)
        return 0;
    // Models without MTU settings say so; an absent key means they have them.
    if (!KVLIBCFileCheckKeyValue(SZF_KIVO_INFO_DEFAULT, "supportMTU", "yes", 1))
        return 0;
    char current[16] = {};
    if (KVLIBCFileGetKeyValue(SZF_KIVO_INFO, "eth0_mtu", current, sizeof current, 0) <= 0) {
        KIVO_LOG(LOG_ERR,
                 "Failed to get MTU Value (eth0_mtu in /etc/kivoinfo.conf. KIVO_ERR=" KIVO_ERR_STATE_FMT,
                 KIVO_ERR_STATE_ARGS);
        return 0;
    }
    if (strcmp(current, "1500") == 0)
        return 0;
    if (KIVONetSetMtuValue("1500", "eth0") != 0) {
        KIVO_LOG(LOG_ERR,
                 "Failed to ifconfig MTU Value(1500) of eth0. KIVO_ERR=" KIVO_ERR_STATE_FMT,
                 KIVO_ERR_STATE_ARGS);
        return 0;
    }
    KIVO_LOG(LOG_ERR, "Change MTU Value of eth0 to 1500.");
    // Written after the change has succeeded; a value longer than cbSaved - 1 characters would be
    // cut.
    snprintf(szSaved, static_cast<size_t>(cbSaved), "%s", current);
    return 1;
}
