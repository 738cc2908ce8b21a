/*
 * Removes one space's line from the layer table under the exclusive lock, or the whole table when
 * no uuid is given. The archive is updated on request, once the removal has succeeded and the lock
 * is released.
 */
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOVirtualSpaceLayerDelete(const char *szUuid, int blArchive)
{
    // Without a table there is nothing to remove: success, with no lock taken and no archive made.
    if (::access(SZF_VSPACE_LAYER_STATUS, F_OK) != 0)
        return 0;
    FILE *lock = nullptr;
    if (KIVOVirtualSpaceLayerLock(VSPACE_LOCK_EX, &lock) != 0)
        return -1;
    int ret = 0;
    if (szUuid) {
        const int r = KVLIBCFileRemoveKey(SZF_VSPACE_LAYER_STATUS, szUuid);
        if (r < 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "failed to remove key (%s) of %s. ret = %d", szUuid, SZF_VSPACE_LAYER_STATUS, r);
            ret = -1;
        }
    } else if (::unlink(SZF_VSPACE_LAYER_STATUS) != 0) {
        ret = -1;
    }
    KIVOVirtualSpaceLayerUnlock(&lock);
    if (ret == 0 && blArchive && KIVOVirtualSpaceLayerArchive() != 0)
        ret = -1;
    return ret;
}
