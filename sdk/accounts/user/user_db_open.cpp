/*
 * Opens the live user database and repairs it if needed. A complete set goes through
 * KIVOUserDBCheckAndRebuild, an incomplete one is closed, rebuilt and opened once more.
 */
#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" PKIVOUSERDB KIVOUserDBOpen(void)
{
    // A change a killed process left is finished before the cache is read.
    kivo::accounts::FinishPendingChange();
    PKIVOUSERDB pDb = nullptr;
    const int r = USERIDBOpenAll(&pDb, SZ_USERDB_BASE);
    if (r < 0)
        return nullptr;
    if (r == 0) {
        KIVOUserDBCheckAndRebuild(&pDb);
        return pDb;
    }
    KIVOUserDBClose(pDb);
    pDb = nullptr;
    KIVOUserDBRebuild();
    // The rebuild's own result is not consulted; this second open decides, and there is no third
    // try.
    if (USERIDBOpenAll(&pDb, SZ_USERDB_BASE) != 0) {
        KIVO_LOG(LOG_ERR, "user db is still not ready after rebuild");
        KIVOUserDBClose(pDb);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    return pDb;
}
