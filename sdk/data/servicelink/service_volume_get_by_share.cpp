/*
 * Gives the parent folder of a share's path as its volume. The result is 1 when the share is
 * found, 0 when it is not and -1 on bad parameters.
 */
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_share.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceVolumeGetByShare(const char *szShareName, char *szVolume, int cbVolume)
{
    if (!szShareName || !*szShareName || !szVolume || cbVolume <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    PKIVOSHARE share = nullptr;
    if (KIVOShareGet(szShareName, &share) != 0 || !share) {
        KIVOShareFree(share);
        return 0;
    }
    const char *path = share->szPath ? share->szPath : "";
    // "/volume1/photo" has its last slash at 8, which gives "/volume1".
    const char *slash = std::strrchr(path, '/');
    // A share right below "/" has "/" as its parent.
    const int len = !slash ? 0 : slash == path ? 1 : static_cast<int>(slash - path);
    snprintf(szVolume, static_cast<size_t>(cbVolume), "%.*s", len, path);
    // path points into the share, so it is freed only after the copy.
    KIVOShareFree(share);
    return 1;
}
