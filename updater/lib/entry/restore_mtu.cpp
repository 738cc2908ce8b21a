#include <syslog.h>

#include "entry.h"
#include "kivo_net.h"

extern "C" int UPDTRestoreMTU(const char *szSaved)
{
    if (!szSaved)
        return 0;
    if (KIVONetSetMtuValue(szSaved, "eth0") != 0) {
        syslog(LOG_ERR, "%s:%d failed to change MTU Value of eth0 to %s.", __FILE_NAME__, __LINE__,
               szSaved);
        return 0;
    }
    syslog(LOG_ERR, "%s:%d Change MTU Value of eth0 to %s.", __FILE_NAME__, __LINE__, szSaved);
    return 1;
}
