/*
 * Builds a new group cache under a temporary base and renames it over the live one, so building
 * does not touch the live files.
 */
#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

extern "C" int KIVOGroupDBRebuild(void)
{
    static const char* const suffixes[] = {SZ_GROUPDB_NAME_SUFFIX, SZ_GROUPDB_GID_SUFFIX, SZ_GROUPDB_DESC_SUFFIX};
    kivo::accounts::BuildFolder folder(KVLIB_LOCK_GR, SZ_GROUPDB_TMP_BASE, suffixes, 3);
    if (!folder.Ok())
        return -1;
    PKIVOGROUPDB pTmp = nullptr;
    // A build in new files returns 1, so only a negative result is a failure.
    if (KIVOGroupDBOpenFile(&pTmp, folder.Base().c_str()) < 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const int r = folder.RenameOver(SZ_GROUPDB_BASE);
    KIVOGroupDBClose(pTmp);
    return r;
}
