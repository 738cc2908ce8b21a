/*
 * Copies the top device and the snapshot device from the hash into the space; a lookup that finds
 * nothing leaves its field as it was.
 */
#include "kivo_vspace.h"

extern "C" int KIVOVirtualSpaceImplementSpaceFill(PKVLIBSZHASH pHash, PSPACE_INFO pSpace)
{
    if (!pSpace)
        return 0;
    // Absent layers leave the fields empty.
    KIVOVirtualSpaceImplementTopDevGet(pHash, pSpace->szTopDev, sizeof pSpace->szTopDev);
    KIVOVirtualSpaceImplementDevGet(pHash, VSPACE_TYPE_SNAPSHOT_ORG, pSpace->szSnapshotDev, sizeof pSpace->szSnapshotDev);
    return 0;
}
