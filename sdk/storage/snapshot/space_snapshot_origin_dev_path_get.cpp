/*
 * Builds the /dev/mapper path of a volume's origin, which the caller frees with
 * KIVOSpaceSnapshotOriginDevPathFree.
 */
#include "kivo_snapshot_origin.h"
#include "kvlib_string.h"

extern "C" char* KIVOSpaceSnapshotOriginDevPathGet(const char* szVolumePath)
{
    char* name = KIVOSpaceSnapshotOriginNameGet(szVolumePath);
    if (!name)
        return nullptr;
    char* path = KVLIBCStrGet("/dev/mapper/%s", name);
    KIVOSpaceSnapshotOriginNameFree(name);
    return path;
}
