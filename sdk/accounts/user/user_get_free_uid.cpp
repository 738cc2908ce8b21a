/*
 * Finds an unused uid by handing the uid table, its current-uid key and the allowed range to
 * FreeId; *pUid is written only on success.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserGetFreeUid(PKIVOUSERDB pDb, unsigned int *pUid)
{
    if (!pDb || !pDb->pPWDUID || !pUid) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    long long uid = 0;
    if (!kivo::accounts::FreeId(pDb->pPWDUID, SZK_USERDB_CURRENT_UID, KIVO_USER_UID_FIRST, KIVO_USER_UID_MAX,
                                ERR_USER_NO_FREE_UID, &uid))
        return -1;
    *pUid = static_cast<unsigned>(uid);
    return 0;
}
