/*
 * Fetches a space's uuid and, when ppHash is given, its layers from the layer table. A space the
 * table does not know gets its hash from KIVOVirtualSpaceLayerInit instead. On success the caller
 * owns the uuid and a hash allocated here.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "kivo_cxx/log.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **pszUuid, PKVLIBSZHASH *ppHash)
{
    if (!pSpace) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char *uuid = KIVOSpaceUUIDGet(pSpace);
    if (!uuid) {
        STORAGE_LOG(LOG_DEBUG, "Failed to get uuid of space [%s]", pSpace->szPath);
        return -1;
    }
    if (ppHash) {
        // On failure a hash allocated here is freed and its pointer reset. One the caller brought
        // stays the caller's, but its old content is gone.
        const bool mine = !*ppHash;
        if (mine && !(*ppHash = KVLIBCSzHashAlloc(1024))) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to alloc list,");
            std::free(uuid);
            return -1;
        }
        KVLIBCSzHashRemoveAll(*ppHash);
        const VSPACE_LAYER_QUERY q = {uuid, nullptr};
        if (KIVOVirtualSpaceLayerGet(SZF_VSPACE_LAYER_STATUS, &q, ppHash, nullptr) != 0) {
            // No table or no line: a space without layers.
            const bool none = KVLIBCErrGet() == ERR_NOT_FOUND;
            if (!none || KIVOVirtualSpaceLayerInit(pSpace, ppHash) != 0) {
                if (!none)
                    KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get vspace mapping list,");
                if (mine) {
                    KVLIBCSzHashFree(*ppHash);
                    *ppHash = nullptr;
                }
                std::free(uuid);
                return -1;
            }
        }
    }
    // A caller that wants only the hash passes NULL, and the uuid is freed here.
    if (pszUuid)
        *pszUuid = uuid;
    else
        std::free(uuid);
    return 0;
}
