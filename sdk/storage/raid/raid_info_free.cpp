/*
 * Frees an array record along with its members; null is accepted.
 */
#include <cstdlib>

#include "kivo_raid.h"

extern "C" void KIVORaidInfoFree(PRAID_INFO pInfo)
{
    if (!pInfo)
        return;
    KIVORaidDiskListFree(pInfo->pDisks);
    std::free(pInfo);
}
