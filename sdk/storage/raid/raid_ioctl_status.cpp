/*
 * Translates the array state of the md driver into a RAID status; KIVORaidInfoGet relies on it for
 * RAID 10.
 */
#include <cerrno>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"
#include "platform_md.h"

extern "C" int KIVORaidIoctlStatus(int fd, int *pStatus)
{
    if (!pStatus) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int state = 0;
    if (PlatformMdArrayState(fd, &state) != 0) {
        return kivo::storage::raid::RequestFailed("raid status");
    }
    switch (state) {
    case 0:
        *pStatus = RAID_STATUS_NORMAL;
        return 0;
    case 1:
        *pStatus = RAID_STATUS_DEGRADED;
        return 0;
    case 2:
        *pStatus = RAID_STATUS_CRASHED;
        return 0;
    default:
        // An unknown state fails and leaves *pStatus alone, so that it cannot pass for a normal
        // array.
        KIVO_LOG(LOG_ERR, "unknown raid status, status=%d", state);
        KVLIBC_ERR_SET(ERR_RAID_REQUEST);
        return -1;
    }
}
