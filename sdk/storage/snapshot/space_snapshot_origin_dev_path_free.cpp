/*
 * Releases a path that KIVOSpaceSnapshotOriginDevPathGet returned.
 */
#include "kivo_snapshot_origin.h"
#include "kvlib_string.h"

extern "C" void KIVOSpaceSnapshotOriginDevPathFree(char* szPath)
{
    KVLIBCStrFree(szPath);
}
