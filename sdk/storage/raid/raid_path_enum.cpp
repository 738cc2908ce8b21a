/*
 * Lists the device paths of running md arrays: it globs sysfs, takes the number from each name and
 * keeps those that KIVORaidIsDetected confirms. The caller supplies the allocated list, and
 * finding no array is a success that adds nothing.
 */
#include <cstdio>
#include <glob.h>

#include "../util/internal.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidPathEnum(PKVLIBSZLIST *ppList)
{
    if (!ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    static const char pattern[] = "/sys/block/md*";
    glob_t g = {};
    const int rc = ::glob(pattern, 0, nullptr, &g);
    if (rc == GLOB_NOMATCH) {
        globfree(&g);
        return 0;
    }
    if (rc != 0) {
        KIVO_LOG(LOG_ERR, "failed to glob '%s', errno=%m", pattern);
        KVLIBC_ERR_SET(ERR_RAID_REQUEST);
        globfree(&g);
        return -1;
    }
    int ret = 0;
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        int num = 0;
        // Catches text after the number: "md3" scans one item and passes, "md3x" scans two and is
        // skipped.
        char tail = 0;
        // Whole names only: partitionable "md_d0" never scans.
        if (std::sscanf(g.gl_pathv[i], "/sys/block/md%d%c", &num, &tail) != 1) {
            KIVO_LOG(LOG_ERR, "Failed to parse raid path %s, errno=%m", g.gl_pathv[i]);
            continue;
        }
        char szDev[32];
        std::snprintf(szDev, sizeof szDev, "/dev/md%d", num);
        // A device that cannot be queried is left out like a stopped one; only a failed push makes
        // the call fail.
        if (KIVORaidIsDetected(szDev) == 1 && KVLIBCSzListPush(ppList, szDev) < 0) {
            ret = -1;
            break;
        }
    }
    globfree(&g);
    return ret;
}
