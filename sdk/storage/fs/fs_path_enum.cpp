/*
 * Lists the mount points of the kernel's mount table, narrowed by an optional path prefix and
 * access filter, into a list the caller has already created.
 */
#include <vector>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

using namespace kivo::storage;

extern "C" int KIVOFSPathEnum(const FS_PATH_FILTER *pFilter, PKVLIBSZLIST *ppList)
{
    // The list is passed by address because a push may replace it, so the caller must go on with
    // *ppList.
    if (!ppList || !*ppList) {
        KIVO_LOG(LOG_DEBUG, "bad parameter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<MountEntry> table;
    if (!ReadMountTable(&table)) {
        KIVO_LOG(LOG_DEBUG, "Failed to open /proc/mounts, errno=%m");
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    for (const auto &e : table) {
        if (pFilter) {
            // A plain prefix: "/volume" admits every volume kind.
            if (pFilter->szPathPrefix && !StartsWith(e.dir, pFilter->szPathPrefix))
                continue;
            const int f = pFilter->flags;
            // The options field starts with rw or ro: with flags FS_PATH_RO, an entry
            // "rw,relatime" is passed over, and with both flags set either kind is admitted.
            const bool admitted = f == 0 || (StartsWith(e.opts, "ro") && (f & FS_PATH_RO)) ||
                                  (StartsWith(e.opts, "rw") && (f & FS_PATH_RW));
            if (!admitted)
                continue;
        }
        // Names pushed before a failure stay in the list.
        if (KVLIBCSzListPush(ppList, e.dir.c_str()) < 0 || !*ppList) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return 0;
}
