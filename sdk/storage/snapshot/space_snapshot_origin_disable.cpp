/*
 * Removes the snapshot-origin layer of each listed volume. The loop ignores what each delete
 * returns, so 0 means that the enumeration worked.
 */
#include "../util/internal.h"
#include "kivo_snapshot_origin.h"

extern "C" int KIVOSpaceSnapshotOriginDisable(void)
{
    PSPACE_INFO list = nullptr;
    if (KIVOSpaceInfoEnumByType(SPACE_TYPE_VOLUME, &list) < 0) {
        KIVO_LOG(LOG_ERR, "Space enumeration fail\n");
        return -1;
    }
    for (PSPACE_INFO s = list; s; s = s->pNext)
        KIVOSpaceSnapshotOriginLayerDelete(s);
    KIVOSpaceInfoListFree(list);
    return 0;
}
