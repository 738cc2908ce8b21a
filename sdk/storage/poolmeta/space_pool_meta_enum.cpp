/*
 * Copies a pool's metadata into the caller's existing hash, opening the metadata read-only and
 * closing it afterwards. The hash pointer is passed by address down to the insert. After a failure
 * the hash may already hold some of the records.
 */
#include <fcntl.h>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"

extern "C" int KIVOSpacePoolMetaEnum(const char *szVGPath, PKVLIBSZHASH *ppHash)
{
    if (!szVGPath || !ppHash || !*ppHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    POOL_META meta = {};
    POOL_META_OPERATOR ops = {};
    if (KIVOSpacePoolMetaOpen(szVGPath, O_RDONLY, &meta, &ops) != 0) {
        STORAGE_LOG(LOG_ERR, "Failed to read meta operator: %s, errno=%m", szVGPath);
        return -1;
    }
    const int r = ops.pfnEnum(&meta, ppHash);
    if (r < 0)
        STORAGE_LOG(LOG_ERR, "Failed to enum meta from %s", szVGPath);
    KIVOSpacePoolMetaClose(&meta);
    return r < 0 ? -1 : 0;
}
