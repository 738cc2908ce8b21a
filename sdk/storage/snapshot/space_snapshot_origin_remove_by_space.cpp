/*
 * Removes the origin layer recorded in a space; an empty szSnapshotDev means there is nothing to
 * remove and counts as success.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_snapshot_origin.h"

extern "C" int KIVOSpaceSnapshotOriginRemoveBySpace(PSPACE_INFO pSpace)
{
    if (!pSpace || !pSpace->szSnapshotDev[0])
        return 0;
    if (KIVOSpaceSnapshotOriginRemove(pSpace->szReference, pSpace->szSnapshotDev) != 0) {
        KIVO_LOG(LOG_ERR, "Deleting snapshot-origin of %s fail\n", pSpace->szPath);
        return -1;
    }
    // Cleared only after the removal worked, so a failed call keeps the path for another try.
    std::memset(pSpace->szSnapshotDev, 0, sizeof pSpace->szSnapshotDev);
    return 0;
}
