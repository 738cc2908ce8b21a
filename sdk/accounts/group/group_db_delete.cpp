/*
 * Removes one local group from the three cache files. Its record is read first, because the gid
 * cache is keyed by the gid found there. The gid pair goes before the name record, so a failure at
 * the pair leaves the record that a second try needs.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupDBDelete(PKIVOGROUPDB pDb, const char* szKey, int cchKey)
{
    using namespace kivo::group;
    if (!pDb || !pDb->pGRPName || !szKey || cchKey <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOUserNameKind(szKey) != KIVO_GROUP_LOCAL)
        return -1;
    // Stored keys include their closing NUL: "STAFF" with cchKey 5 is looked up as 6 bytes.
    const size_t cbKey = static_cast<size_t>(cchKey) + 1;
    std::string value;
    if (!GetText(pDb->pGRPName, szKey, cbKey, value)) {
        KVLIBC_ERR_SET(ERR_GROUP_NOT_FOUND);
        return -1;
    }
    PKIVOGROUP g = KIVOGroupAlloc(value.c_str());
    if (!g)
        return -1;
    const unsigned gid = static_cast<unsigned>(g->gid);
    KIVOGroupFree(g);
    // The refusal comes before any record is touched. KIVOGroupDBSet knows it by this error code
    // and may go on to overwrite the record.
    if (gid < KIVO_GROUP_GID_FIRST && gid != KIVO_GROUP_GID_LEGACY) {
        KVLIBC_ERR_SET(ERR_GROUP_PROTECTED_GID);
        return -1;
    }
    // Groups may share a gid: only this group's pair goes.
    const std::string gidKey = IdKey(gid);
    if (KVLIBCBdbDeletePair(pDb->pGRPGID, gidKey.data(), gidKey.size(), szKey, cbKey) != 0 &&
        KVLIBCErrGet() != ERR_NOT_FOUND)
        return -1;
    // A record that is already absent counts as deleted.
    for (PKVLIBBDB p : {pDb->pGRPName, pDb->pGRPDesc}) {
        if (KVLIBCBdbDelete(p, szKey, cbKey) != 0 && KVLIBCErrGet() != ERR_NOT_FOUND)
            return -1;
    }
    return 0;
}
