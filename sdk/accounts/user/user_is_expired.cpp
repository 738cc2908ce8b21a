/*
 * Looks the user up and returns KIVOUserCheckExpired's verdict on the expire field, or -1 if the
 * lookup fails.
 */
#include "kivo_user.h"

extern "C" int KIVOUserIsExpired(const char *szName)
{
    PKIVOUSER pUser = nullptr;
    if (KIVOUserGet(szName, &pUser) != 0)
        return -1;
    const int r = KIVOUserCheckExpired(pUser->expire);
    KIVOUserFree(pUser);
    return r;
}
