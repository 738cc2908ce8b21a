/*
 * Stores a local group in the cache, as a new one or in place of the group under szOldKey. A
 * change is a delete followed by an insert, with the old description read first because the delete
 * removes it. A system group that may not be deleted is overwritten under the same key instead.
 * Steps already done are not undone when a later one fails.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupDBSet(PKIVOGROUPDB pDb, const char* szOldKey, int cchOldKey, PKIVOGROUP pGroup)
{
    using namespace kivo::group;
    if (!pDb || !pDb->pGRPName || !pDb->pGRPGID || !pDb->pGRPDesc || !pGroup || !pGroup->szName ||
        (szOldKey && cchOldKey <= 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!BlKVLIBIsGroupName(pGroup->szName)) {
        KVLIBC_ERR_SET(ERR_GROUP_INVALID_NAME);
        return -1;
    }
    if (KIVOUserNameKind(pGroup->szName) != KIVO_GROUP_LOCAL) {
        KIVO_LOG(LOG_ERR, "Cannot set not-local group. group name=[%s]", pGroup->szName);
        KVLIBC_ERR_SET(ERR_GROUP_INVALID_NAME);
        return -1;
    }
    char szKey[KIVO_GROUP_KEY_MAX];
    // n is the key's length without its NUL, so n + 1 is passed wherever the key is stored.
    const int n = UpperName(pGroup->szName, szKey, sizeof szKey);
    if (n < 0)
        return -1;
    bool bKeepId = false;
    if (szOldKey) {
        const size_t cbOld = static_cast<size_t>(cchOldKey) + 1;
        std::string desc;
        const bool bDesc = GetText(pDb->pGRPDesc, szOldKey, cbOld, desc);
        // Having no description is fine, but any other read error stops the change before
        // something is deleted.
        if (!bDesc && KVLIBCErrGet() != ERR_NOT_FOUND)
            return -1;
        if (KIVOGroupDBDelete(pDb, szOldKey, cchOldKey) != 0) {
            // A system group may change its members or the case of its
            // name, never its name; "users" is made of every user.
            if (KVLIBCErrGet() != ERR_GROUP_PROTECTED_GID || std::strcmp(szOldKey, szKey) != 0 ||
                strcasecmp(szOldKey, SZ_GROUP_USERS) == 0)
                return -1;
            // The refused delete removed nothing, so the group's gid pair is still there and is
            // not added again below.
            bKeepId = true;
        }
        if (bDesc) {
            const size_t colon = desc.find(':');
            // Only the part before the first colon is replaced: "web:Web team" renamed to "www"
            // becomes "www:Web team". Text without a colon becomes "www:".
            const std::string text = std::string(pGroup->szName) + (colon == std::string::npos ? ":" : desc.substr(colon));
            if (!SetText(pDb->pGRPDesc, szKey, n + 1, text))
                return -1;
        }
    }
    struct group gr {};
    char* buf = nullptr;
    size_t cb = 0;
    if (KIVOGroupToUnixGroup(pGroup, &gr) != 0 || KIVOGroupDBPackFromUnix(&gr, &buf, &cb) < 0) {
        std::free(buf);
        return -1;
    }
    const bool ok = SetText(pDb->pGRPName, szKey, n + 1, buf);
    if (!ok)
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pGRPName failed, str=%s. kivoerr=0x%04X", buf, KVLIBCErrGet());
    std::free(buf);
    if (!ok)
        return -1;
    if (!bKeepId) {
        const std::string gidKey = IdKey(static_cast<unsigned>(pGroup->gid));
        // The value is the name key with its NUL, not the name as typed. KIVOGroupDBDelete matches
        // this pair by the same bytes, and the dump uses it to find the name record.
        if (KVLIBCBdbSet(pDb->pGRPGID, gidKey.data(), gidKey.size(), szKey, n + 1) != 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbSet pGRPGID failed. kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
    }
    return 0;
}
