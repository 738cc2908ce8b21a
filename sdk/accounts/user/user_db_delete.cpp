/*
 * Removes a local user from all six cache files. The name record is read first because it alone
 * gives the uid needed for the uid file. Files that hold nothing for the user are no error, but
 * any other failure stops at once, with earlier removals left in place.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KIVOUserDBDelete(PKIVOUSERDB pDb, const char *szKey)
{
    using namespace kivo::user;
    if (!pDb || !szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOUserNameKind(szKey) != KIVO_USER_LOCAL)
        return -1;
    const size_t cbKey = std::strlen(szKey) + 1;
    PKIVOPASSWDREC pPw = FetchPasswd(pDb, szKey, cbKey);
    if (!pPw)
        return -1;
    const unsigned uid = static_cast<unsigned>(pPw->uid);
    std::free(pPw);
    const unsigned lowest = USERIIsGuestSupport() ? KIVO_USER_UID_GUEST : KIVO_USER_UID_FIRST;
    // The bound itself is protected too: with guest support, the guest uid and all below it are
    // refused, except the legacy uid.
    if (uid <= lowest && uid != KIVO_USER_UID_LEGACY) {
        KVLIBC_ERR_SET(ERR_USER_PROTECTED_UID);
        return -1;
    }
    // Users may share a uid: only this user's pair goes.
    const std::string uidKey = IdKey(uid);
    if (KVLIBCBdbDeletePair(pDb->pPWDUID, uidKey.data(), uidKey.size(), szKey, cbKey) != 0 &&
        KVLIBCErrGet() != ERR_NOT_FOUND)
        return -1;
    for (PKVLIBBDB p : {pDb->pPWDName, pDb->pPWDSMB, pDb->pPWDKivoser, pDb->pPWDShadow, pDb->pPWDAppPriv}) {
        if (KVLIBCBdbDelete(p, szKey, cbKey) != 0 && KVLIBCErrGet() != ERR_NOT_FOUND)
            return -1;
    }
    return 0;
}
