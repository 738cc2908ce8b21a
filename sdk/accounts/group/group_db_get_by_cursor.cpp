/*
 * Moves through the name cache to the next group whose kind is in kindMask and unpacks it for the
 * caller. The place is kept in the cache handle, so repeated calls go on where the last one
 * stopped. A result of -1 with ERR_DB_CURSOR_END means the end of the cache; other errors are
 * failures.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupDBGetByCursor(PKIVOGROUPDB pDb, PKIVOGROUP* ppGroup, int kindMask, int bShowAll)
{
    if (!pDb || !pDb->pGRPName || !ppGroup) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    int ret = -1;
    for (;;) {
        if (KVLIBCBdbCursorGet(pDb->pGRPName, 1, &pKey, &cbKey, &pData, &cbData) != 0) {
            if (KVLIBCErrGet() != ERR_DB_CURSOR_END)
                KVLIBC_ERR_SET(ERR_GROUP_NOT_FOUND);
            break;
        }
        KVLIBCBdbCursorSetType(pDb->pGRPName, KVLIBBDB_CURSOR_NEXT);
        const std::string value(static_cast<char*>(pData), strnlen(static_cast<char*>(pData), cbData));
        // Unpacking comes before the kind is checked. A malformed record of an unwanted kind
        // therefore ends the call too, and *ppGroup may hold a skipped group when -1 is returned.
        if (KIVOGroupDBUnpack(value.c_str(), ppGroup) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOGroupDBUnpack failed. kivoerr=0x%04X", KVLIBCErrGet());
            break;
        }
        const std::string key(static_cast<char*>(pKey), strnlen(static_cast<char*>(pKey), cbKey));
        const int kind = KIVOUserNameKind(key.c_str());
        if (!(kind & kindMask))
            continue;
        const PKIVOGROUP g = *ppGroup;
        // Local groups that ListedLocal turns down are passed over unless bShowAll is set; other
        // kinds are not put to this test.
        if (!bShowAll && (kindMask & KIVO_GROUP_LOCAL) && kind == KIVO_GROUP_LOCAL &&
            !kivo::group::ListedLocal(g->szName, g->gid))
            continue;
        ret = 0;
        break;
    }
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
    return ret;
}
