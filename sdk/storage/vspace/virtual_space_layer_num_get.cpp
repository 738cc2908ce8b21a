/*
 * Reports a space's layers as a mask: it fetches the space's hash and ORs in the type of each
 * kLayers row that has a value there. The mask is written on success only.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask)
{
    if (!pSpace || !pMask) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZHASH hash = nullptr;
    if (KIVOVirtualSpaceCommonInputGet(pSpace, nullptr, &hash) != 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get space info");
        return -1;
    }
    int mask = 0;
    for (const auto &row : kivo::storage::vspace::kLayers)
        if (KVLIBCSzHashGetValue(hash, row.name))
            mask |= row.type;
    KVLIBCSzHashFree(hash);
    *pMask = mask;
    return 0;
}
