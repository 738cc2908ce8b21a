/*
 * Mounts through UPDTIMountRootPartition for callers that need not know who made the mount.
 */
#include "sysdisk.h"

extern "C" int UPDTMountRootPartition(const char *szDev, const char *szMount)
{
    return UPDTIMountRootPartition(szDev, szMount, nullptr);
}
