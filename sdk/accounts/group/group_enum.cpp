/*
 * Adds to a list the names of the groups whose kind is in kindMask and returns how many were
 * added. It walks the name cache under the account read locks, which are held from before the open
 * until after the close. The gid is taken straight from the record text, without unpacking a whole
 * group. The list is not emptied first, and after a failure it may hold part of the names.
 */
#include <cstring>
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_user.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupEnum(PKVLIBSZLIST* ppList, int kindMask)
{
    using namespace kivo::group;
    if (!ppList || !*ppList || !(kindMask & KIVO_GROUP_ALL)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::LockGuard lock = kivo::accounts::AccountLocks(kReadLocks, false);
    if (!lock.Held())
        return -1;
    PKIVOGROUPDB pDb = KIVOGroupDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    int count = 0, ret = 0;
    // No cursor type is set beforehand, so the walk relies on where a newly opened handle starts.
    for (;;) {
        if (KVLIBCBdbCursorGet(pDb->pGRPName, 1, &pKey, &cbKey, &pData, &cbData) != 0) {
            if (KVLIBCErrGet() != ERR_DB_CURSOR_END) {
                KIVO_LOG(LOG_ERR, "KIVOGroupDBGetByCursor error. kivoerr=0x%04X", KVLIBCErrGet());
                // Replaces the cursor's own code, which is kept only in the log line above.
                KVLIBC_ERR_SET(ERR_USER_CURSOR);
                ret = -1;
            }
            break;
        }
        KVLIBCBdbCursorSetType(pDb->pGRPName, KVLIBBDB_CURSOR_NEXT);
        const std::string key(static_cast<char*>(pKey), strnlen(static_cast<char*>(pKey), cbKey));
        const int kind = KIVOUserNameKind(key.c_str());
        if (!(kind & kindMask))
            continue;
        const std::string value(static_cast<char*>(pData), strnlen(static_cast<char*>(pData), cbData));
        long long gid = 0;
        bool bBad = false;
        // A record without a usable gid is skipped, but one that StoredGid flags as bad ends the
        // whole listing with an error.
        if (!StoredGid(value, &gid, &bBad)) {
            if (!bBad)
                continue;
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            ret = -1;
            break;
        }
        // The name is taken from the record and not from the key, because the record keeps the
        // case it was given.
        const std::string name = value.substr(0, value.find(':'));
        // A group with gid 0 is listed only if it is called "root", in any case.
        if (gid == 0 && strcasecmp(name.c_str(), "root") != 0)
            continue;
        // The ListedLocal test is for local groups; other kinds are not filtered by it.
        if ((kindMask & KIVO_GROUP_LOCAL) && kind == KIVO_GROUP_LOCAL && !ListedLocal(name.c_str(), gid))
            continue;
        if (KVLIBCSzListPush(ppList, name.c_str()) < 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCSzListPush error. kivoerr=0x%04X", KVLIBCErrGet());
            ret = -1;
            break;
        }
        ++count;
    }
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
    KIVOGroupDBClose(pDb);
    // A failed release gives -1 even after a full walk, though the names are already in the list.
    if (lock.Release() != 0)
        return -1;
    return ret < 0 ? -1 : count;
}
