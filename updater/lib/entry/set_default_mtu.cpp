#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "entry.h"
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
        syslog(LOG_ERR,
               "%s:%d Failed to get MTU Value (eth0_mtu in /etc/kivoinfo.conf. "
               "KIVO_ERR=[0x%04X %s:%d]",
               __FILE_NAME__, __LINE__, KVLIBCErrGet(), KVLIBCErrGetFile(), KVLIBCErrGetLine());
        return 0;
    }
    if (strcmp(current, "1500") == 0)
        return 0;
    if (KIVONetSetMtuValue("1500", "eth0") != 0) {
        syslog(LOG_ERR, "%s:%d Failed to ifconfig MTU Value(1500) of eth0. KIVO_ERR=[0x%04X %s:%d]",
               __FILE_NAME__, __LINE__, KVLIBCErrGet(), KVLIBCErrGetFile(), KVLIBCErrGetLine());
        return 0;
    }
    syslog(LOG_ERR, "%s:%d Change MTU Value of eth0 to 1500.", __FILE_NAME__, __LINE__);
    snprintf(szSaved, static_cast<size_t>(cbSaved), "%s", current);
    return 1;
}
