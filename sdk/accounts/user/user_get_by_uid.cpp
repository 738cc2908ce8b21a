/*
 * Finds a user by uid in the local database first and asks NSS when that lookup fails for whatever
 * reason.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserGetByUID(unsigned int uid, PKIVOUSER *ppUser)
{
    if (!ppUser) {
        KVLIBCErrInvalidArgument("((void *)0) != ppUser", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (USERILocalGetByUID(uid, ppUser) == 0)
        return 0;
    return USERINssGetByUID(uid, ppUser);
}
