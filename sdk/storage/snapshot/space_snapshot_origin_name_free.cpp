/*
 * Frees the string that KIVOSpaceSnapshotOriginNameGet returns.
 */
#include "kivo_snapshot_origin.h"
#include "kvlib_string.h"

extern "C" void KIVOSpaceSnapshotOriginNameFree(char* szName)
{
    KVLIBCStrFree(szName);
}
