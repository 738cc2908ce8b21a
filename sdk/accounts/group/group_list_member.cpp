/*
 * Appends a group's members to the caller's list. The users group is answered by enumerating local
 * users; for other groups the stored members go through KIVOUserGetValidUserList, whose
 * comma-separated text is split and pushed item by item.
 */
#include <cstdlib>
#include <strings.h>

#include "internal.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOGroupListMember(const char* szName, PKVLIBSZLIST* ppList)
{
    if (!szName || !ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Every local user belongs to "users", whatever the group file says.
    if (strcasecmp(szName, SZ_GROUP_USERS) == 0)
        return KIVOUserEnum(ppList, KIVO_USER_LOCAL) < 0 ? -1 : 0;
    PKIVOGROUP g = nullptr;
    if (KIVOGroupGet(szName, &g) != 0) {
        KIVOGroupFree(g);
        return -1;
    }
    int ret = 0;
    // A group without members skips the filter and succeeds with nothing added.
    if (g->ppszMember[0]) {
        char* szList = nullptr;
        size_t cb = 0;
        ret = KIVOUserGetValidUserList(g->ppszMember, &szList, &cb);
        PKVLIBSZLIST pItems = ret == 0 ? KVLIBCSzListAlloc(512) : nullptr;
        if (ret == 0 && (!pItems || KVLIBCStrSep(szList, ",", &pItems) < 0))
            ret = -1;
        // ret is tested before pItems is touched, because pItems is null when the filter or the
        // allocation failed.
        for (int i = 0; ret == 0 && i < pItems->nItem; ++i) {
            const char* s = KVLIBCSzListGet(pItems, i);
            // Empty pieces are dropped rather than listed as members.
            if (*s && KVLIBCSzListPush(ppList, s) < 0)
                ret = -1;
        }
        KVLIBCSzListFree(pItems);
        std::free(szList);
    }
    KIVOGroupFree(g);
    return ret;
}
