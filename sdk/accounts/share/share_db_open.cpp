#include "internal.h"

extern "C" PKIVOSHAREDB KIVOShareDBOpen(void)
{
    PKIVOSHAREDB pDb = nullptr;
    // A failed currency check leaves the handle just opened in use.
    if (KIVOShareDBOpenFile(&pDb, SZF_SHARE_DB) == 0)
        KIVOShareDBCheckAndRebuild(&pDb);
    return pDb;
}
