/*
 * Adds up the sync progress of several arrays into one done and one total figure. A single array
 * that cannot be opened or queried fails the whole call, and the outputs are written only once all
 * have been read.
 */
#include <fcntl.h>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_raid.h"
#include "kvlib_error.h"

extern "C" int KIVORaidRebuildProgressGet(PKVLIBSZLIST pPaths, unsigned long long *pullDone,
                                          unsigned long long *pullTotal)
{
    if (!pPaths || !pullDone || !pullTotal) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    unsigned long long done = 0, total = 0;
    for (int i = 0; i < pPaths->nItem; ++i) {
        const char *path = KVLIBCSzListGet(pPaths, i);
        kivo::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            KIVO_LOG(LOG_ERR, "Failed to open %s, errno=%m", path);
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
        RAID_SYNC_STATUS s = {};
        if (KIVORaidRebuildStatusGet(fd.get(), &s) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to get rebuilding status for %s, errno=0X%X", path, KVLIBCErrGet());
            return -1;
        }
        // A pending sync adds its total alone: 300 of 1000 running plus 500 pending gives 300 of
        // 1500. Arrays without a sync add nothing.
        if (s.state == RAID_SYNC_RUNNING) {
            done += s.ullDone;
            total += s.ullTotal;
        } else if (s.state == RAID_SYNC_PENDING) {
            total += s.ullTotal;
        }
    }
    *pullDone = done;
    *pullTotal = total;
    return 0;
}
