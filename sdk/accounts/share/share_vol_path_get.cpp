/*
 * Cuts a share path down to its volume, for paths that begin with "/volume"; other paths fail with
 * ERR_NOT_VOLUME_PATH.
 */
#include <cstdio>
#include <cstring>

#include "internal.h"

extern "C" int KIVOShareVolPathGet(const char *szSharePath, char *szVolPath, int cbVolPath)
{
    if (!szSharePath) {
        KVLIBCErrInvalidArgument("((void *)0) != szSharePath", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!szVolPath) {
        KVLIBCErrInvalidArgument("((void *)0) != szVolPath", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (cbVolPath <= 0) {
        KVLIBCErrInvalidArgument("0 < sizeVolPath", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (std::strncmp(szSharePath, "/volume", 7) != 0) {
        KVLIBC_ERR_SET(ERR_NOT_VOLUME_PATH);
        return -1;
    }
    std::snprintf(szVolPath, static_cast<size_t>(cbVolPath), "%s", szSharePath);
    // The search starts behind the leading slash: "/volume1/data/x" becomes "/volume1", and
    // "/volume1" stays whole. A buffer that is too small gives a shortened path.
    if (char *slash = std::strchr(szVolPath + 1, '/'))
        *slash = '\0';
    return 0;
}
