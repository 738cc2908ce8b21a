/*
 * Writes one user record to the user database as part of a batch, once the change has been
 * checked. Upper-cased names serve as keys: a rename needs the new key to be free, and the old key
 * must exist in any case. The old key and new name then go into the caller's hash, a missing uid
 * or gid is filled in, and the record is stored.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

extern "C" int UserSetUpdate(PKIVOUSERDB pDb, const char *szOldName, PKIVOUSER pUser, PKVLIBSZHASH *ppChangeHash)
{
    using kivo::userset::UpperName;
    if (!pDb || !szOldName || !pUser || !pUser->szName || !ppChangeHash || !*ppChangeHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string key = UpperName(pUser->szName);
    if (key.empty()) {
        KIVO_LOG(LOG_NOTICE, "pUser->szName[%s] is BAD.", pUser->szName);
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
        return -1;
    }
    const bool bExists = KIVOUserDBCheckExists(pDb, key.c_str(), static_cast<int>(key.size()), nullptr, 0) == 1;
    // The comparison ignores case because the keys do: bob to Bob gives the key BOB both times, so
    // an existing record is expected, while bob to alice needs ALICE to be absent.
    if (KVLIBCUnicodeUTF8StrCaseCmp(szOldName, pUser->szName) != 0) {
        if (bExists) {
            KIVO_LOG(LOG_ERR, "pUser->szName[%s] is EXIST.", pUser->szName);
            KVLIBC_ERR_SET(ERR_USER_EXISTS);
            return -1;
        }
    } else if (!bExists) {
        KIVO_LOG(LOG_ERR, "szOldName=[%s] is NOT EXIST.", szOldName);
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
        return -1;
    }
    const std::string oldKey = UpperName(szOldName);
    if (oldKey.empty()) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper [%s] failed.", szOldName);
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
        return -1;
    }
    // An old name may change only once in a batch, so that each old key maps to a single new name.
    if (KVLIBCSzHashGetValue(*ppChangeHash, oldKey.c_str())) {
        KIVO_LOG(LOG_NOTICE, "Duplicated key:[%s]", oldKey.c_str());
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOUserDBCheckExists(pDb, oldKey.c_str(), static_cast<int>(oldKey.size()), nullptr, 0) != 1) {
        KIVO_LOG(LOG_ERR, "szOldName=[%s] is NOT EXIST.", szOldName);
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
        return -1;
    }
    if (KVLIBCSzHashSetValue(ppChangeHash, oldKey.c_str(), pUser->szName) < 0) {
        KIVO_LOG(LOG_ERR, "HashSetValue failed.");
        return -1;
    }
    if (pUser->gid == -1)
        pUser->gid = 100;
    // A uid of -1 means not given, so the stored one is kept.
    if (pUser->uid == -1) {
        kivo::BlockOwner<KIVOUSER, KIVOUserFree> stored;
        if (KIVOUserDBGet(pDb, oldKey.c_str(), stored.addr()) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOUserDBGet failed. KivoErr=[0x%04X]", KVLIBCErrGet());
            return -1;
        }
        pUser->uid = stored.get()->uid;
        // The legacy id is renewed whenever its account changes.
        if (pUser->uid == KIVO_USER_UID_LEGACY) {
            unsigned uid = 0;
            if (KIVOUserGetFreeUid(pDb, &uid) != 0) {
                KIVO_LOG(LOG_ERR, "KIVOUserGetFreeUid failed. KivoErr=[0x%04X]", KVLIBCErrGet());
                return -1;
            }
            pUser->uid = static_cast<int>(uid);
        }
    }
    // The record goes under the old key even in a rename; the new name travels in pUser and in the
    // hash.
    return KIVOUserDBSet(pDb, oldKey.c_str(), static_cast<int>(oldKey.size()), pUser);
}
