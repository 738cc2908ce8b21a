/*
 * Opens the live group cache and gets it ready for use. A complete cache goes through the check
 * against its text files; an incomplete one is closed, rebuilt once and opened again.
 */
#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" PKIVOGROUPDB KIVOGroupDBOpen(void)
{
    // A change a killed process left is finished before the cache is read.
    kivo::accounts::FinishPendingChange();
    PKIVOGROUPDB pDb = nullptr;
    const int r = GROUPIDBOpenAll(&pDb, SZ_GROUPDB_BASE);
    if (r < 0)
        return nullptr;
    if (r == 0) {
        // The check may replace pDb with a reopened handle, hence its address. A failed reopen
        // leaves the old handle in place, and that one is returned.
        KIVOGroupDBCheckAndRebuild(&pDb);
        return pDb;
    }
    KIVOGroupDBClose(pDb);
    pDb = nullptr;
    KIVOGroupDBRebuild();
    if (GROUPIDBOpenAll(&pDb, SZ_GROUPDB_BASE) != 0) {
        KIVO_LOG(LOG_ERR, "group db is still not ready after rebuild");
        KIVOGroupDBClose(pDb);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    return pDb;
}
