/*
 * Finds a free gid by handing the gid table, the current-gid key and the allowed range to the
 * shared id search; *pGid is written only on success.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupGetFreeGid(PKIVOGROUPDB pDb, int* pGid)
{
    if (!pDb || !pDb->pGRPGID || !pGid) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    long long gid = 0;
    if (!kivo::accounts::FreeId(pDb->pGRPGID, SZK_GROUPDB_CURRENT_GID, KIVO_GROUP_GID_FIRST, KIVO_GROUP_GID_MAX,
                                ERR_GROUP_NO_FREE_GID, &gid))
        return -1;
    *pGid = static_cast<int>(gid);
    return 0;
}
