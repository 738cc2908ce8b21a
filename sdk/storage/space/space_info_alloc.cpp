/*
 * Allocates a zeroed space, so its pointers start as null and KIVOSpaceInfoListFree can release it
 * even when half filled.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_space.h"

extern "C" PSPACE_INFO KIVOSpaceInfoAlloc(void)
{
    auto *s = static_cast<PSPACE_INFO>(std::calloc(1, sizeof(SPACE_INFO)));
    if (!s)
        KIVO_LOG(LOG_DEBUG, "Failed to alloc space, errno = %m");
    return s;
}
