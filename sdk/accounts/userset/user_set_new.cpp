/*
 * Adds a new user to an open user database: the name must be usable and not taken, a gid or uid of
 * -1 is filled in, and then the record is set. The caller's pUser is changed in place, so it
 * carries the chosen ids afterwards. Nothing is dumped here; that is left to the caller.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/account_cache.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace kivo::userset {

int NewUser(PKIVOUSERDB pDb, PKIVOUSER pUser, bool* pbUidsFull)
{
    if (!pDb || !pUser || !pUser->szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string key = kivo::userset::UpperName(pUser->szName);
    if (key.empty()) {
        KIVO_LOG(LOG_NOTICE, "pUser->szName[%s] is BAD.", pUser->szName);
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
        return -1;
    }
    if (KIVOUserDBCheckExists(pDb, key.c_str(), static_cast<int>(key.size()), nullptr, 0) == 1) {
        KIVO_LOG(LOG_ERR, "pUser->szName[%s] is EXIST.", pUser->szName);
        KVLIBC_ERR_SET(ERR_USER_EXISTS);
        return -1;
    }
    if (pUser->gid == -1)
        pUser->gid = 100;
    const bool bChosen = pUser->uid == -1;
    if (bChosen) {
        unsigned uid = 0;
        // Sets the error the search itself would have left, so the shared failure path below logs
        // and reports it alike.
        if (pbUidsFull && *pbUidsFull)
            KVLIBC_ERR_SET(ERR_USER_NO_FREE_UID);
        if ((pbUidsFull && *pbUidsFull) || KIVOUserGetFreeUid(pDb, &uid) != 0) {
            if (pbUidsFull && KVLIBCErrGet() == ERR_USER_NO_FREE_UID)
                *pbUidsFull = true;
            KIVO_LOG(LOG_ERR, "KIVOUserGetFreeUid failed. KivoErr=[0x%04X]", KVLIBCErrGet());
            return -1;
        }
        pUser->uid = static_cast<int>(uid);
    }
    if (KIVOUserDBSet(pDb, nullptr, 0, pUser) != 0)
        return -1;
    // Only a uid picked here is stored as the current one; a uid given by the caller leaves it
    // alone.
    if (bChosen && !kivo::accounts::StoreCurrentId(pDb->pPWDUID, SZK_USERDB_CURRENT_UID, pUser->uid))
        return -1;
    return 0;
}

}  // namespace kivo::userset

extern "C" int UserSetNew(PKIVOUSERDB pDb, PKIVOUSER pUser)
{
    return kivo::userset::NewUser(pDb, pUser, nullptr);
}
