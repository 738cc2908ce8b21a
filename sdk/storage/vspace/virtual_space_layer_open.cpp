/*
 * Opens the layer table under the exclusive lock, even for reading. On success the caller holds
 * both the stream and the lock; on failure it holds neither.
 */
#include <cstdio>
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" FILE *KIVOVirtualSpaceLayerOpen(FILE **ppLock, const char *szMode)
{
    if (!ppLock || !szMode) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    if (KIVOVirtualSpaceLayerLock(VSPACE_LOCK_EX, ppLock) != 0)
        return nullptr;
    FILE *fp = std::fopen(SZF_VSPACE_LAYER_STATUS, szMode);
    if (!fp) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        KIVOVirtualSpaceLayerUnlock(ppLock);
        return nullptr;
    }
    return fp;
}
