/*
 * Gives a space its snapshot origin and records the device path in it. A space that already has
 * one returns 0 unchanged.
 */
#include "../util/internal.h"
#include "kivo_snapshot_origin.h"

extern "C" int KIVOSpaceSnapshotOriginCreateBySpace(PSPACE_INFO pSpace, const char* szDevBelow)
{
    if (!pSpace)
        return -1;
    if (pSpace->szSnapshotDev[0])
        return 0;
    // A local buffer, so the record changes only after the creation succeeds.
    char dev[sizeof pSpace->szSnapshotDev] = "";
    if (KIVOSpaceSnapshotOriginCreate(szDevBelow, pSpace->szReference, dev, sizeof dev) != 0)
        return -1;
    kivo::storage::CopyCut(pSpace->szSnapshotDev, sizeof pSpace->szSnapshotDev, dev);
    return 0;
}
