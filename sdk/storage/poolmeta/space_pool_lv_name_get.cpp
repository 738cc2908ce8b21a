/*
 * Chooses the logical volume name for a space path. Volume paths are converted directly and "lv"
 * is kept; for other paths the pool metadata is searched for a key stored with that path, and
 * failing that an unused iSCSI name is generated. A generated name is not recorded here.
 */
#include <cstdio>
#include <cstring>

#include "../util/internal.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"

extern "C" int KIVOSpacePoolLVNameGet(const POOL_LV_SPACE *pSpace, char *szBuf, int cbBuf)
{
    if (!pSpace || !pSpace->szSpacePath || !szBuf || cbBuf <= 0) {
        STORAGE_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *path = pSpace->szSpacePath;
    if (std::strncmp(path, "/volume", 7) == 0) {
        // "/volume1" becomes "volume_1"; KIVOSpacePoolLVNameParse reverses this.
        std::snprintf(szBuf, static_cast<size_t>(cbBuf), "volume_%s", path + 7);
        return 0;
    }
    if (std::strcmp(path, "lv") == 0) {
        kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), "lv");
        return 0;
    }
    if (!pSpace->szVGPath) {
        STORAGE_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    szBuf[0] = '\0';
    const POOL_META_QUERY q = {nullptr, path};
    // The lookup returns 0 for a missing record too, so the buffer, emptied beforehand, shows
    // whether a name was found.
    if (KIVOSpacePoolMetaGet(pSpace->szVGPath, &q, szBuf, cbBuf) == 0 && szBuf[0])
        return 0;
    if (KIVOSpacePoolLVNewISCSIName(pSpace->szVGPath, szBuf, cbBuf) != 0) {
        STORAGE_LOG(LOG_ERR, "failed to get new lv name for %s", pSpace->szVGPath);
        return -1;
    }
    return 0;
}
