/*
 * Deletes one key from a pool's metadata by opening it, calling the delete operation that the open
 * supplied, and closing it again.
 */
#include <fcntl.h>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"

extern "C" int KIVOSpacePoolMetaDelete(const char *szVGPath, const char *szKey)
{
    if (!szVGPath || !szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    POOL_META meta = {};
    POOL_META_OPERATOR ops = {};
    // Writing is needed as well as reading, because deletion marks the record and rewrites the
    // header.
    if (KIVOSpacePoolMetaOpen(szVGPath, O_RDWR, &meta, &ops) != 0) {
        STORAGE_LOG(LOG_ERR, "Failed to read meta operator: %s, errno=%m", szVGPath);
        return -1;
    }
    const int r = ops.pfnDelete(&meta, szKey);
    if (r < 0)
        STORAGE_LOG(LOG_ERR, "Failed to delete meta of %s (key: %s)", szVGPath, szKey);
    KIVOSpacePoolMetaClose(&meta);
    // A key that was not there (0) counts as success, like a deleted one (1).
    return r < 0 ? -1 : 0;
}
