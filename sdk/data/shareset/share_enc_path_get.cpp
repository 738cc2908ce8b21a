/*
 * Derives the lower folder of an encrypted share from its path, in the same parent:
 * "/volume1/photos" gives "/volume1/@photos@".
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo_cxx/log.h"
#include "share_enc_internal.h"

extern "C" int KIVOShareEncryptionPathGet(PKIVOSHAREENCINFO pInfo)
{
    if (!pInfo || !pInfo->pShare || !pInfo->pShare->szPath)
        return -1;
    // A path already filled in is kept, so a reused info block must have it cleared before it
    // serves another share.
    if (pInfo->szEncPath[0])
        return 0;
    const char *path = pInfo->pShare->szPath;
    const char *slash = std::strrchr(path, '/');
    if (!slash) {
        KIVO_LOG(LOG_ERR, "[%s] path error", path);
        return -1;
    }
    const std::string parent(path, slash - path);
    std::snprintf(pInfo->szEncPath, sizeof pInfo->szEncPath, "%s/@%s@", parent.c_str(), slash + 1);
    return 0;
}
