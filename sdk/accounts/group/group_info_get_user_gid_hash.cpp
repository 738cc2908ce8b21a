/*
 * Fills the caller's hash with the gids of a user's groups in decimal, as both key and value, so
 * that membership can be tested by key.
 */
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupInfoGetUserGidHash(const char* szUser, PKVLIBSZHASH* ppHash)
{
    if (!KVLIBC_CHECK_ARG(szUser != nullptr, "((void *)0) != szUserName") ||
        !KVLIBC_CHECK_ARG(ppHash != nullptr && *ppHash != nullptr, "NULL != ppHash && NULL != *ppHash"))
        return -1;
    std::vector<gid_t> gids;
    if (!kivo::group::UserGids(szUser, gids))
        return -1;
    // A failed insert is logged and passed over, so a return of 0 does not prove the hash
    // complete.
    for (gid_t g : gids) {
        const std::string s = std::to_string(g);
        if (KVLIBCSzHashSetValue(ppHash, s.c_str(), s.c_str()) < 0)
            KIVO_LOG(LOG_ERR, "KVLIBCSzHashSetValue fail, [%s]:[%s]", s.c_str(), s.c_str());
    }
    return 0;
}
