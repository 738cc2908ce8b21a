/*
 * Fetches a local user record under the upper-cased name; the result goes through cache.Finish,
 * which can still turn success into failure.
 */
#include "internal.h"
#include "kvlib_error.h"

int USERILocalGet(const char *szName, PKIVOUSER *ppUser)
{
    using namespace kivo::user;
    char szKey[KIVO_USER_KEY_MAX];
    if (UpperKey(szName, szKey, sizeof szKey) == 0)
        return -1;
    LockedCache cache;
    if (!cache)
        return -1;
    return cache.Finish(KIVOUserDBGet(cache.get(), szKey, ppUser));
}
