#include "internal.h"
#include "kvlib_error.h"
#include "nss.h"

int USERINssGet(const char *szName, PKIVOUSER *ppUser)
{
    if (!szName || !ppUser) {
        KVLIBCErrInvalidArgument(!szName ? "((void *)0) != szUserName" : "NULL != ppUser", __FILE_NAME__, __LINE__);
        return -1;
    }
    return kivo::user::RecordFromNss(szName, 0, ppUser);
}
