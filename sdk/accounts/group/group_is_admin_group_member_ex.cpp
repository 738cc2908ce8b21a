/*
 * Decides whether a user is an administrator: 1 for yes, 0 for no, -1 when it cannot tell. The
 * kind of the user name picks the check: the member list for local users, the domain's admin lists
 * for domain users, and a gid comparison for the rest. Answers for non-local users pass through a
 * cache, while local ones are worked out on each call.
 */
#include <cstdio>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_ldap.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace {

using List = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

int LocalMember(const char* szUser)
{
    // This name is answered before any group is read, so it holds even when the group lookup would
    // fail.
    if (KVLIBCUnicodeUTF8StrCaseCmp(szUser, "admin") == 0)
        return 1;
    int gid = -1;
    if (KIVOGroupGetGID(SZ_GROUP_ADMINISTRATORS, &gid) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOGroupGetGID(%s) failed, kivoerr=0x%04X\n", SZ_GROUP_ADMINISTRATORS, KVLIBCErrGet());
        return -1;  // not knowing is no answer the guard of the last administrator may take
    }
    // The name alone grants nothing: the group must also carry the fixed administrators gid.
    if (gid != KIVO_GROUP_GID_ADMIN)
        return 0;
    List members(KVLIBCSzListAlloc(512));
    if (!members || KIVOGroupListMember(SZ_GROUP_ADMINISTRATORS, members.addr()) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOGroupListMember(%s) failed, kivoerr=0x%04X\n", SZ_GROUP_ADMINISTRATORS,
                 KVLIBCErrGet());
        return -1;
    }
    for (int i = 0; i < members.get()->nItem; ++i)
        if (KVLIBCUnicodeUTF8StrCaseCmp(KVLIBCSzListGet(members.get(), i), szUser) == 0)
            return 1;
    return 0;
}

int DomainMember(const char* szUser)
{
    List groups(KVLIBCSzListAlloc(512)), users(KVLIBCSzListAlloc(512)), mine(KVLIBCSzListAlloc(512));
    if (!groups || !users || !mine || KIVOGroupDomainAdminListGet(groups.addr(), users.addr()) != 0)
        return -1;
    // A user listed by name is settled here, without the lookup of the user's own groups.
    if (KVLIBCSzListCaseFind(users.get(), szUser) >= 0)
        return 1;
    if (KIVOGroupInfoGetUserGroupList(szUser, mine.addr(), 1) != 0)
        return -1;
    for (int i = 0; i < mine.get()->nItem; ++i)
        for (int j = 0; j < groups.get()->nItem; ++j)
            if (KVLIBCUnicodeUTF8StrCaseCmp(KVLIBCSzListGet(mine.get(), i), KVLIBCSzListGet(groups.get(), j)) == 0)
                return 1;
    return 0;
}

int DirectoryMember(const char* szUser)
{
    char szSuffix[1024];
    if (KIVOLDAPLoginSuffixGet(szSuffix, sizeof szSuffix) != 0)
        return -1;
    List gids(KVLIBCSzListAlloc(512));
    if (!gids || KIVOGroupInfoGetUserGroupList(szUser, gids.addr(), 0) != 0) {
        // Replaces whatever error the group lookup left, so callers see a single code for this
        // step.
        KVLIBC_ERR_SET(ERR_PERMISSION_DENIED);
        return -1;
    }
    // The login suffix after "@" makes this a different name from that of the local administrators
    // group.
    const std::string group = std::string(SZ_GROUP_ADMINISTRATORS) + "@" + szSuffix;
    int gid = -1;
    if (KIVOGroupGetGID(group.c_str(), &gid) != 0)
        return 0;
    // The list holds gids printed as unsigned numbers, so the int is cast back first; a gid of
    // 3000000000 would otherwise print with a minus sign and not match.
    return KVLIBCSzListFind(gids.get(), std::to_string(static_cast<unsigned>(gid)).c_str()) >= 0 ? 1 : 0;
}

}  // namespace

extern "C" int KIVOGroupIsAdminGroupMemberEx(const char* szUser, int bNoCache)
{
    if (!szUser) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int kind = KIVOUserNameKind(szUser);
    if (kind == KIVO_USER_LOCAL)
        return LocalMember(szUser);
    // The flag only skips reading the cache; the fresh answer is still stored below.
    if (bNoCache != 1) {
        const int cached = kivo::group::AdminCacheGet(szUser);
        if (cached >= 0)
            return cached;
    }
    const int answer = kind == KIVO_USER_DOMAIN ? DomainMember(szUser) : DirectoryMember(szUser);
    // An undecided -1 is not stored, so the next call tries again.
    if (answer >= 0)
        kivo::group::AdminCacheSet(szUser, answer);
    return answer;
}
