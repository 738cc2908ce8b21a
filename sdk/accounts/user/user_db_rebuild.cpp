/*
 * Builds a complete new set of files under a temporary base, then renames them over the live ones,
 * so a failed build leaves the live set in place.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

extern "C" int KIVOUserDBRebuild(void)
{
    using namespace kivo::user;
    const char *suffixes[kSlots];
    for (int i = 0; i < kSlots; ++i)
        suffixes[i] = kOpenOrder[i].suffix;
    kivo::accounts::BuildFolder folder(KVLIB_LOCK_PW, SZ_USERDB_TMP_BASE, suffixes, kSlots);
    if (!folder.Ok())
        return -1;
    PKIVOUSERDB pTmp = nullptr;
    // Both 0 and 1 are accepted, as 1 is the normal result for newly built files.
    if (KIVOUserDBOpenFile(&pTmp, folder.Base().c_str()) < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    int ret;
    {
        // The inner scope limits RootEuid to the rename.
        RootEuid root;
        ret = folder.RenameOver(SZ_USERDB_BASE);
    }
    KIVOUserDBClose(pTmp);
    return ret;
}
