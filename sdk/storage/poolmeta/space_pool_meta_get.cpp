/*
 * Looks up one metadata record in either direction: a key gives its value, a value gives its key.
 * The metadata is open only for the duration of the call.
 */
#include <fcntl.h>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"

extern "C" int KIVOSpacePoolMetaGet(const char *szVGPath, const POOL_META_QUERY *pQuery, char *szBuf, int cbBuf)
{
    if (!szVGPath || !pQuery || !szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    POOL_META meta = {};
    POOL_META_OPERATOR ops = {};
    if (KIVOSpacePoolMetaOpen(szVGPath, O_RDONLY, &meta, &ops) != 0) {
        STORAGE_LOG(LOG_ERR, "Failed to read meta operator: %s", szVGPath);
        return -1;
    }
    int r = 0;
    // The key takes precedence when both are set; with neither, nothing is searched.
    if (pQuery->szKey) {
        if ((r = ops.pfnGetByKey(&meta, pQuery->szKey, szBuf, cbBuf)) < 0)
            STORAGE_LOG(LOG_ERR, "Failed to get meta: %s (key: %s)", szVGPath, pQuery->szKey);
    } else if (pQuery->szValue) {
        if ((r = ops.pfnGetByValue(&meta, pQuery->szValue, szBuf, cbBuf)) < 0)
            STORAGE_LOG(LOG_ERR, "Failed to get meta: %s (value: %s)", szVGPath, pQuery->szValue);
    }
    KIVOSpacePoolMetaClose(&meta);
    // Found and not found both return 0, and not found leaves szBuf untouched. Callers that need
    // the difference must empty the buffer first.
    return r < 0 ? -1 : 0;
}
