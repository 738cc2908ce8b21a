/*
 * Writes the folder name of a service as seen from its volume: "@name", "name" or
 * "@database/name", depending on the share type.
 */
#include <cstdio>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceShareNameGet(const KIVOSERVICEINFO *pService, char *szBuf, int cbBuf)
{
    if (!pService || !szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t cb = static_cast<size_t>(cbBuf);
    int len;
    switch (pService->shareKind) {
    case KIVO_SERVICE_SHARE_HIDDEN:
        len = snprintf(szBuf, cb, "@%s", pService->szName);
        break;
    case KIVO_SERVICE_SHARE_SHARE:
        len = snprintf(szBuf, cb, "%s", pService->szName);
        break;
    case KIVO_SERVICE_SHARE_DATABASE:
        len = snprintf(szBuf, cb, "@%s/%s", "database", pService->szName);
        break;
    default:
        KIVO_LOG(LOG_ERR, "Unknown share type [%d]", pService->shareKind);
        return -1;
    }
    // The length excludes the terminator: "@spool" is 6, so it needs 7 bytes. A short buffer
    // returns this positive length, so callers must test for nonzero rather than negative.
    if (len >= cbBuf) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return len;
    }
    return 0;
}
