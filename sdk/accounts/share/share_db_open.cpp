#include "internal.h"
#include "kivo_cxx/account_change.h"

extern "C" PKIVOSHAREDB KIVOShareDBOpen(void)
{
    // The lists follow the accounts: a change a killed process left first.
    kivo::accounts::FinishPendingChange();
    PKIVOSHAREDB pDb = nullptr;
    // A failed currency check leaves the handle just opened in use.
    if (KIVOShareDBOpenFile(&pDb, SZF_SHARE_DB) == 0)
        KIVOShareDBCheckAndRebuild(&pDb);
    return pDb;
}
