/*
 * Counts the iSCSI targets that carry a given name, by loading the configuration through a name
 * filter and returning its target count, or -1 on failure.
 */
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOISCSITargetNameExists(const char *szName)
{
    if (!szName) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    KIVOISCSIFILTER filter = {};
    filter.flags = KIVO_ISCSI_LOAD_TARGET | KIVO_ISCSI_FILTER_NAME;
    filter.szTargetName = szName;
    KIVOISCSICONF conf = {};
    if (KIVOISCSIConfGet(&filter, &conf) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get config");
        return -1;
    }
    // Taken out first, because conf is released before the return.
    const int n = conf.nTarget;
    KIVOISCSIConfFree(&conf);
    return n;
}
