/*
 * Opens the cache under a base path and fills it when its files are new. A new set is built, then
 * closed and reopened file by file. The caller's handle is replaced only at the end, so after a
 * failure it still has the old one. The result is 0 for a set that was complete and 1 for one
 * built here.
 */
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

int KIVOGroupDBOpenFile(PKIVOGROUPDB* ppDb, const char* szBase)
{
    using namespace kivo::group;
    if (!ppDb || !szBase) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKIVOGROUPDB pNew = nullptr;
    const int r = GROUPIDBOpenAll(&pNew, szBase);
    if (r < 0)
        return -1;
    // An incomplete live set is refused and not filled in place; KIVOGroupDBRebuild builds under
    // another base and renames.
    if (r == 1 && std::strcmp(szBase, SZ_GROUPDB_BASE) == 0) {
        KIVOGroupDBClose(pNew);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (r == 1) {
        if (KIVOGroupDBBuild(pNew) != 0) {
            KIVOGroupDBClose(pNew);
            return -1;
        }
        // Closing writes everything out; the reopened handle reads it back.
        for (const CacheFile& f : kFiles) {
            PKVLIBBDB& slot = pNew->*f.slot;
            KVLIBCBdbClose(slot);
            char szPath[4096];
            std::snprintf(szPath, sizeof szPath, "%s%s", szBase, f.suffix);
            // On failure this puts null in the slot, so the KIVOGroupDBClose below does not get
            // the handle that was just closed.
            slot = KVLIBCBdbOpen(szPath, O_RDWR, f.dup ? 1 : 0);
            if (!slot) {
                KIVO_LOG(LOG_ERR, "KVLIBCBdbOpen [%s] failed. kivoerr=0x%04X", szPath, KVLIBCErrGet());
                KIVOGroupDBClose(pNew);
                return -1;
            }
        }
    }
    KIVOGroupDBClose(*ppDb);
    *ppDb = pNew;
    return r;
}
