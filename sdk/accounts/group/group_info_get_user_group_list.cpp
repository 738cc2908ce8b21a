/*
 * Appends a user's groups to the caller's list, either as names or as decimal gids.
 */
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupInfoGetUserGroupList(const char* szUser, PKVLIBSZLIST* ppList, int bNames)
{
    if (!KVLIBC_CHECK_ARG(szUser != nullptr, "((void *)0) != szUserName") ||
        !KVLIBC_CHECK_ARG(ppList != nullptr && *ppList != nullptr, "NULL != ppList && NULL != *ppList"))
        return -1;
    std::vector<gid_t> gids;
    if (!kivo::group::UserGids(szUser, gids))
        return -1;
    std::vector<std::string> items;
    // Only the value 1 asks for names. That branch loses gids that do not resolve, while the other
    // lists them all.
    if (bNames == 1) {
        for (auto& [gid, name] : kivo::group::UserGroupNames(gids, false))
            items.push_back(std::move(name));
    } else {
        for (gid_t g : gids)
            items.push_back(std::to_string(g));
    }
    for (const std::string& s : items) {
        // A failed push ends the call, and the items pushed before it stay in the caller's list.
        if (KVLIBCSzListPush(ppList, s.c_str()) < 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCSzListPush fail, [%s]", s.c_str());
            return -1;
        }
    }
    return 0;
}
