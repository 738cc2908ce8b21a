/*
 * Picks the identifier of a space by its type and container kind: a path, a logical volume UUID, a
 * RAID UUID or a volume group UUID. The result is a heap copy that the caller frees, or null when
 * there is none.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_space.h"
#include "kvlib_error.h"

namespace {

char *LvUUID(const char *szPath)
{
    char uuid[256] = "";
    if (KIVOLvmLvUUIDGet(szPath, uuid, sizeof uuid) != 0)
        return nullptr;
    return strdup(uuid);
}

}  // namespace

extern "C" char *KIVOSpaceUUIDGet(const SPACE_INFO *pInfo)
{
    if (!pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    switch (pInfo->type) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        if (pInfo->containerKind == 3)
            return strdup(pInfo->szPath);
        // A space path that differs from its container path is looked up as a logical volume; when
        // both are equal, the first RAID of the list gives the UUID.
        if (pInfo->containerKind == 1 || std::strcmp(pInfo->szPath, pInfo->szContainerPath) != 0)
            return LvUUID(pInfo->szPath);
        if (!pInfo->pRaids || !pInfo->pRaids->pInfo)
            return nullptr;
        return strdup(pInfo->pRaids->pInfo->szUUID);
    case SPACE_TYPE_POOL:
        return pInfo->pVg ? strdup(pInfo->pVg->szUUID) : nullptr;
    default:
        STORAGE_LOG(LOG_ERR, "Unknown space type: [%s]/[%d]", pInfo->szPath, pInfo->type);
        return nullptr;
    }
}
