/*
 * Lists user names by kind from the name database. WalkNames moves a cursor over the records,
 * filters them by kind and by Listed, and passes the parsed name, uid and gid to a callback.
 * KIVOUserEnum supplies a callback that pushes the name on the caller's list, and returns the
 * walk's count plus that of the domain users in use.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "kvlib_error.h"

namespace kivo::user {

int WalkNames(PKIVOUSERDB pDb, int kindMask, bool (*fn)(void *ctx, const NameRecord &rec, int uid, int gid),
              void *ctx)
{
    PKVLIBBDB pName = pDb->pPWDName;
    if (KVLIBCBdbCursorSetType(pName, KVLIBBDB_CURSOR_FIRST) != 0) {
        KVLIBC_ERR_SET(ERR_USER_CURSOR);
        return -1;
    }
    void *pKey = nullptr, *pData = nullptr;
    size_t cbKey = 0, cbData = 0;
    int count = 0, ret = 0;
    NameRecord rec;
    for (;;) {
        if (KVLIBCBdbCursorGet(pName, 1, &pKey, &cbKey, &pData, &cbData) != 0) {
            // The end of the table arrives as an error code too, so other codes alone make the
            // walk fail.
            if (KVLIBCErrGet() != ERR_DB_CURSOR_END) {
                KVLIBC_ERR_SET(ERR_USER_CURSOR);
                ret = -1;
            }
            break;
        }
        // Set before the filters, so that each continue below advances instead of reading the same
        // record again.
        KVLIBCBdbCursorSetType(pName, KVLIBBDB_CURSOR_NEXT);
        const std::string key(static_cast<char *>(pKey), strnlen(static_cast<char *>(pKey), cbKey));
        if (!(KIVOUserNameKind(key.c_str()) & kindMask))
            continue;
        rec.value.assign(static_cast<char *>(pData), strnlen(static_cast<char *>(pData), cbData));
        const size_t c1 = rec.value.find(':');
        const size_t c2 = c1 == std::string::npos ? c1 : rec.value.find(':', c1 + 1);
        // A record with fewer than two colons is skipped, whereas an unreadable uid further down
        // ends the whole walk.
        if (c2 == std::string::npos)
            continue;
        const size_t c3 = rec.value.find(':', c2 + 1);
        rec.name = rec.value.substr(0, c1);
        errno = 0;
        char *end = nullptr;
        // In "bob:x:1026:100" the colons are at 3, 5 and 10, so this takes 4 characters from
        // position 6, "1026".
        const std::string uidText = rec.value.substr(c2 + 1, c3 == std::string::npos ? c3 : c3 - c2 - 1);
        const long long uid = std::strtoll(uidText.c_str(), &end, 10);
        const size_t c4 = c3 == std::string::npos ? c3 : rec.value.find(':', c3 + 1);
        // Without a third colon the gid is -1. Without a fourth the length wraps to a huge value,
        // which substr cuts at the end of the string.
        const long long gid =
            c3 == std::string::npos ? -1 : std::strtoll(rec.value.substr(c3 + 1, c4 - c3 - 1).c_str(), nullptr, 10);
        if (errno != 0 || end == uidText.c_str()) {
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            ret = -1;
            break;
        }
        if (!Listed(rec.name.c_str(), static_cast<int>(uid)))
            continue;
        if (!fn(ctx, rec, static_cast<int>(uid), static_cast<int>(gid))) {
            ret = -1;
            break;
        }
        ++count;
    }
    // The cursor calls reuse these two buffers, so they are released once, after the loop.
    KVLIBCBdbFree(pKey);
    KVLIBCBdbFree(pData);
    return ret < 0 ? -1 : count;
}

}  // namespace kivo::user

extern "C" int KIVOUserEnum(PKVLIBSZLIST *ppList, int kindMask)
{
    using namespace kivo::user;
    if (!ppList || !*ppList ||
        !(kindMask & (KIVO_USER_LOCAL | KIVO_USER_DOMAIN | KIVO_USER_DOMAIN_USED | KIVO_USER_LDAP))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int used = 0;
    // This runs before LockedCache is built; KIVOUserPushDUserUsed can itself call KIVOUserEnum,
    // which builds its own.
    if ((kindMask & KIVO_USER_DOMAIN_USED) && (used = KIVOUserPushDUserUsed(ppList)) < 0)
        return -1;
    LockedCache cache;
    if (!cache)
        return -1;
    const int n = WalkNames(
        cache.get(), kindMask,
        [](void *ctx, const NameRecord &rec, int, int) {
            return KVLIBCSzListPush(static_cast<PKVLIBSZLIST *>(ctx), rec.name.c_str()) >= 0;
        },
        ppList);
    return cache.Finish(n < 0 ? -1 : used + n);
}
