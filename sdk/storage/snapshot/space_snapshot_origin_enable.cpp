/*
 * Sets the snapshot-origin key to yes, then puts an origin layer on each volume the enumeration
 * lists, and writes the key back to no if that comes to nothing.
 */
#include "../util/internal.h"
#include "kivo_snapshot_origin.h"
#include "kvlib_settings.h"

extern "C" int KIVOSpaceSnapshotOriginEnable(void)
{
    PSPACE_INFO list = nullptr;
    if (KVLIBCINFOSetKeyValue(SZK_SNAPSHOT_ORIGIN_ENABLE, "yes") != 0) {
        KIVO_LOG(LOG_ERR, "failed to set key value [%s] to yes", SZK_SNAPSHOT_ORIGIN_ENABLE);
    } else if (KIVOSpaceInfoEnumByType(SPACE_TYPE_VOLUME, &list) < 0) {
        KIVO_LOG(LOG_ERR, "Space enumeration fail\n");
    } else {
        int done = 0, failed = 0;
        for (PSPACE_INFO s = list; s; s = s->pNext) {
            // The layer operation logs its own failure.
            if (KIVOSpaceSnapshotOriginLayerCreate(s) == 0)
                ++done;
            else
                ++failed;
        }
        // One layer is enough for success: 1 done and 3 failed returns 0, while 0 done and 3
        // failed falls through. With no volumes at all, failed stays 0 and the key stays yes.
        if (failed == 0 || done > 0) {
            KIVOSpaceInfoListFree(list);
            return 0;
        }
    }
    // Nothing took the switch: it goes back off.
    if (KVLIBCINFOSetKeyValue(SZK_SNAPSHOT_ORIGIN_ENABLE, "no") != 0)
        KIVO_LOG(LOG_ERR, "failed to set key value [%s] to no", SZK_SNAPSHOT_ORIGIN_ENABLE);
    KIVOSpaceInfoListFree(list);
    return -1;
}
