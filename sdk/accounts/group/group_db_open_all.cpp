/*
 * Opens the cache files under a base path into a new handle. The result is 0 when the set is
 * complete, 1 when a live file could not be opened or a new one was created and needs content, and
 * -1 on error. A handle passed in is closed first, so *ppDb must be null or valid on entry, and it
 * is null after a failure.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

int GROUPIDBOpenAll(PKIVOGROUPDB* ppDb, const char* szBase)
{
    using namespace kivo::group;
    if (!ppDb || !szBase) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    KIVOGroupDBClose(*ppDb);
    *ppDb = nullptr;
    auto* pDb = static_cast<PKIVOGROUPDB>(std::calloc(1, sizeof(KIVOGROUPDB)));
    if (!pDb) {
        KIVO_LOG(LOG_ERR, "errno=%d/%m, malloc failed", errno);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    const bool bLive = std::strcmp(szBase, SZ_GROUPDB_BASE) == 0;
    int ret = 0;
    for (const CacheFile& f : kFiles) {
        char szPath[4096];
        std::snprintf(szPath, sizeof szPath, "%s%s", szBase, f.suffix);
        PKVLIBBDB& slot = pDb->*f.slot;
        if (bLive) {
            // Live files are made only by the renames of a rebuild.
            slot = kivo::accounts::OpenLiveCacheFile(szPath, f.dup);
            // An incomplete live set is still handed back, with this slot and the later ones null
            // from calloc; the caller has to close it.
            if (!slot) {
                ret = 1;
                break;
            }
            continue;
        }
        bool bCreated = false;
        slot = kivo::accounts::OpenNewCacheFile(szPath, f.dup, &bCreated);
        if (!slot) {
            KIVOGroupDBClose(pDb);
            return -1;
        }
        if (bCreated)
            ret = 1;
    }
    *ppDb = pDb;
    return ret;
}
