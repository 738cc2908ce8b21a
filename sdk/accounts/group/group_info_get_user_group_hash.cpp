/*
 * Fills the caller's hash with a user's groups, pairing gid and name in the direction asked for. A
 * gid that resolves to no name is absent, since UserGroupNames drops it.
 */
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupInfoGetUserGroupHash(const char* szUser, PKVLIBSZHASH* ppHash, int bByName, int bUpper)
{
    if (!KVLIBC_CHECK_ARG(szUser != nullptr, "((void *)0) != szUserName") ||
        !KVLIBC_CHECK_ARG(ppHash != nullptr && *ppHash != nullptr, "NULL != ppHash && NULL != *ppHash"))
        return -1;
    std::vector<gid_t> gids;
    if (!kivo::group::UserGids(szUser, gids))
        return -1;
    for (const auto& [gid, name] : kivo::group::UserGroupNames(gids, bUpper == 1)) {
        const std::string id = std::to_string(gid);
        // With bByName 1, gid 101 named "staff" is stored as "staff" to "101"; with other values
        // as "101" to "staff".
        const std::string& key = bByName == 1 ? name : id;
        const std::string& value = bByName == 1 ? id : name;
        if (KVLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0)
            KIVO_LOG(LOG_ERR, "KVLIBCSzHashSetValue fail, [%s]:[%s]", key.c_str(), value.c_str());
    }
    return 0;
}
