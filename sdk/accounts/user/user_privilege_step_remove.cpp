/*
 * Deletes a user's entry from the privilege table inside a database the caller has open. The
 * built-in names admin and guest are skipped with 0, while a user who is not in the database is an
 * error.
 */
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

int USERIPrivilegeRemove(PKIVOUSERDB pDb, const char *szName)
{
    if (!pDb || !szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (strcasecmp(szName, "admin") == 0 || strcasecmp(szName, "guest") == 0)
        return 0;
    char szKey[KIVO_USER_KEY_MAX];
    const size_t cbKey = kivo::user::UpperKey(szName, szKey, sizeof szKey);
    if (cbKey == 0)
        return -1;
    // cbKey includes the terminator, which this check leaves out and the delete below keeps.
    if (KIVOUserDBCheckExists(pDb, szKey, static_cast<int>(cbKey - 1), nullptr, 0) != 1) {
        KIVO_LOG(LOG_ERR, "User %s is not exist.", szName);
        return -1;
    }
    // An entry that is already absent counts as removed, so repeating the call is harmless.
    if (KVLIBCBdbDelete(pDb->pPWDAppPriv, szKey, cbKey) != 0 && KVLIBCErrGet() != ERR_NOT_FOUND) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbDelete failed. kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    return 0;
}
