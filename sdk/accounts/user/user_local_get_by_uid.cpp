/*
 * Resolves a uid to a name through the uid table and then loads the record by that name, both
 * within one LockedCache.
 */
#include <string>

#include "internal.h"
#include "kvlib_error.h"

int USERILocalGetByUID(unsigned int uid, PKIVOUSER *ppUser)
{
    using namespace kivo::user;
    LockedCache cache;
    if (!cache)
        return -1;
    const std::string key = IdKey(uid);
    std::string name;
    // Stays -1 when the name found is that of a domain or LDAP user, which this lookup does not
    // serve.
    int r = -1;
    // With users sharing the uid, the first record wins.
    if (!GetText(cache.get()->pPWDUID, key.data(), key.size(), name))
        KVLIBC_ERR_SET(ERR_USER_NOT_FOUND);
    else if (KIVOUserNameKind(name.c_str()) == KIVO_USER_LOCAL)
        r = KIVOUserDBGet(cache.get(), name.c_str(), ppUser);
    return cache.Finish(r);
}
