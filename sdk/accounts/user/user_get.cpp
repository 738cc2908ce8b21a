/*
 * Looks a user up by name, sending plain names to the local database and names with a backslash or
 * an at sign to NSS.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserGet(const char *szName, PKIVOUSER *ppUser)
{
    if (!szName || !ppUser) {
        KVLIBCErrInvalidArgument(!szName ? "((void *)0) != szUserName" : "NULL != ppUser", __FILE_NAME__, __LINE__);
        return -1;
    }
    return KIVOUserNameKind(szName) == KIVO_USER_LOCAL ? USERILocalGet(szName, ppUser) : USERINssGet(szName, ppUser);
}
