/*
 * Opens a single database file into its slot, by rules that depend on the base. Under the live
 * base a file that cannot be opened is reported as 1 with the slot left null. Under another base
 * it is created when needed, and 1 means it is new and has no records yet.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kvlib_error.h"

int USERIDBOpenOne(PKIVOUSERDB pDb, int slot, const char *szBase, const char *szSuffix, int bDuplicates)
{
    using namespace kivo::user;
    // An occupied slot is refused, because overwriting it would lose the open handle.
    if (!pDb || slot < 0 || slot >= kSlots || !szBase || !szSuffix || SlotOf(pDb, Slot(slot))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szPath[4096];
    std::snprintf(szPath, sizeof szPath, "%s%s", szBase, szSuffix);
    PKVLIBBDB &pSlot = SlotOf(pDb, Slot(slot));
    // Live files are made only by the renames of a rebuild.
    if (std::strcmp(szBase, SZ_USERDB_BASE) == 0) {
        pSlot = kivo::accounts::OpenLiveCacheFile(szPath, bDuplicates != 0);
        return pSlot ? 0 : 1;
    }
    bool bCreated = false;
    pSlot = kivo::accounts::OpenNewCacheFile(szPath, bDuplicates != 0, &bCreated);
    if (!pSlot)
        return -1;
    return bCreated ? 1 : 0;
}
