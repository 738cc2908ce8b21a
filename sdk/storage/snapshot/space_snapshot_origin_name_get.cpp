/*
 * Turns a volume path into its device-mapper name, so /volume3 gives vol3-origin; a null path,
 * another form or a number below 1 gives null.
 */
#include <cstdio>

#include "kivo_snapshot_origin.h"
#include "kvlib_string.h"

extern "C" char* KIVOSpaceSnapshotOriginNameGet(const char* szVolumePath)
{
    int n = 0;
    if (!szVolumePath || std::sscanf(szVolumePath, "/volume%d", &n) != 1 || n <= 0)
        return nullptr;
    return KVLIBCStrGet("vol%d-origin", n);
}
