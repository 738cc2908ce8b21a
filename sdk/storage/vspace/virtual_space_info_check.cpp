/*
 * Refreshes the top and snapshot device fields of a space from the layer table, looked up by the
 * space's path. A space the table does not know is no error.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceInfoCheck(PSPACE_INFO pSpace)
{
    if (!pSpace)
        return 0;
    // Cleared first, because the fill writes only what it finds; old devices would otherwise
    // remain.
    std::memset(pSpace->szSnapshotDev, 0, sizeof pSpace->szSnapshotDev);
    std::memset(pSpace->szTopDev, 0, sizeof pSpace->szTopDev);
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(1024);
    if (!hash) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to alloc list,");
        return -1;
    }
    VSPACE_LAYER_QUERY q = {nullptr, pSpace->szPath};
    int ret = 0;
    if (KIVOVirtualSpaceLayerGet(SZF_VSPACE_LAYER_STATUS, &q, &hash, nullptr) == 0)
        KIVOVirtualSpaceImplementSpaceFill(hash, pSpace);
    else if (KVLIBCErrGet() != ERR_NOT_FOUND)
        ret = -1;
    KVLIBCSzHashFree(hash);
    return ret;
}
