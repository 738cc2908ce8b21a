/*
 * Allocates a zeroed build object with its two string lists ready, or returns null when any of the
 * three allocations fails.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_space.h"
#include "kvlib_error.h"

extern "C" PSPACE_BUILD_OBJECT KIVOSpaceBuildFileObjectAlloc(void)
{
    auto *o = static_cast<PSPACE_BUILD_OBJECT>(std::calloc(1, sizeof(SPACE_BUILD_OBJECT)));
    if (!o) {
        KIVO_LOG(LOG_DEBUG, "Failed to alloc space building object, errno=%m");
        return nullptr;
    }
    o->pBuildingDevices = KVLIBCSzListAlloc(64);
    o->pDisks = KVLIBCSzListAlloc(64);
    if (!o->pBuildingDevices || !o->pDisks) {
        KIVO_LOG(LOG_DEBUG, "Failed to alloc space building device, errno=0x%X", KVLIBCErrGet());
        // pNext is null from calloc, so this call, which frees a whole chain, stops after the one
        // object.
        KIVOSpaceBuildFileObjectFree(o);
        return nullptr;
    }
    return o;
}
