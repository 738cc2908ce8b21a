/*
 * Releases the layer lock, closes its stream and nulls the caller's pointer, so a second call does
 * nothing.
 */
#include <cstdio>
#include <sys/file.h>

#include "../util/internal.h"
#include "kivo_vspace.h"

extern "C" void KIVOVirtualSpaceLayerUnlock(FILE **ppLock)
{
    if (!ppLock || !*ppLock)
        return;
    if (::flock(fileno(*ppLock), LOCK_UN) != 0)
        KIVO_LOG(LOG_ERR, "failed to unlock, errno=%m");
    std::fclose(*ppLock);
    *ppLock = nullptr;
}
