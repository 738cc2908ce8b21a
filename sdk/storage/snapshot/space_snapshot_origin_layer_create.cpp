/*
 * Creates the snapshot-origin virtual space on one space; a failure is logged with the reference
 * path and gives -1, as a null space does without a log line.
 */
#include "../util/internal.h"
#include "kivo_snapshot_origin.h"
#include "kivo_vspace.h"

extern "C" int KIVOSpaceSnapshotOriginLayerCreate(PSPACE_INFO pSpace)
{
    if (!pSpace)
        return -1;
    if (KIVOVirtualSpaceCreate(pSpace, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, nullptr, 0) != 0) {
        KIVO_LOG(LOG_ERR, "failed to create snapshot-origin on [%s] " KIVO_ERR_STATE_FMT, pSpace->szReference,
                 KIVO_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
