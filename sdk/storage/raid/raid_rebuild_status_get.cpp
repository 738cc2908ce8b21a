/*
 * Reads the sync progress of an array from the md driver and sorts it into none, pending or
 * running.
 */
#include <cerrno>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"
#include "platform_md.h"

extern "C" int KIVORaidRebuildStatusGet(int fd, PRAID_SYNC_STATUS pSync)
{
    if (!pSync || fd < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PLATFORM_MD_SYNC s = {};
    if (PlatformMdSyncProgress(fd, &s) != 0) {
        return kivo::storage::raid::RequestFailed("sync status");
    }
    if (s.running == 0) {
        *pSync = RAID_SYNC_STATUS{RAID_SYNC_NONE, 0, 0};
        return 0;
    }
    pSync->ullDone = s.done;
    pSync->ullTotal = s.total;
    // A sync with nothing done yet counts as pending, so KIVORaidRebuildProgressGet adds just its
    // total.
    pSync->state = s.done != 0 ? RAID_SYNC_RUNNING : RAID_SYNC_PENDING;
    return 0;
}
