/*
 * Maps a logical volume name back to its space path and kind, the counterpart of
 * KIVOSpacePoolLVNameGet. The name's form decides the source: the block entry for "lv", the name
 * itself for volumes, and the pool metadata for iSCSI volumes.
 */
#include <cstdio>
#include <cstring>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"

extern "C" int KIVOSpacePoolLVNameParse(const POOL_LV_ENTRY *pEntry, char *szBuf, int cbBuf, int *pKind)
{
    if (!pEntry || !pEntry->pLv || !szBuf || cbBuf <= 0 || !pKind) {
        STORAGE_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *name = pEntry->pLv->szName;
    const size_t cb = static_cast<size_t>(cbBuf);
    if (std::strcmp(name, "lv") == 0) {
        if (!pEntry->pBlock) {
            STORAGE_LOG(LOG_ERR, "bad parameters");
            return -1;
        }
        *pKind = pEntry->pBlock->spaceType;
        kivo::storage::CopyCut(szBuf, cb, pEntry->pBlock->szPath);
        return 0;
    }
    if (std::strncmp(name, "volume_", 7) == 0) {
        *pKind = LVM_LV_KIND_VOLUME;
        // "volume_1" becomes "/volume1".
        std::snprintf(szBuf, cb, "/volume%s", name + 7);
        return 0;
    }
    if (std::strncmp(name, "iscsi_", 6) == 0) {
        *pKind = LVM_LV_KIND_ISCSI;
        // A key missing from the metadata still gives success, with an empty path; the buffer is
        // cleared so that no old content is taken for one.
        szBuf[0] = '\0';
        const POOL_META_QUERY q = {name, nullptr};
        if (!pEntry->szVGPath || KIVOSpacePoolMetaGet(pEntry->szVGPath, &q, szBuf, cbBuf) != 0) {
            STORAGE_LOG(LOG_ERR, "failed to get pool meta from '%s', key: '%s'", pEntry->szVGPath ? pEntry->szVGPath : "",
                        name);
            szBuf[0] = '\0';
            return -1;
        }
        return 0;
    }
    // The metadata area's own volume is accepted without a path: neither szBuf nor *pKind is
    // written.
    if (std::strcmp(name, POOL_META_AREA_NAME) == 0)
        return 0;
    STORAGE_LOG(LOG_ERR, "Unknown lv name '%s'", name);
    return -1;
}
