#include "internal.h"
#include "kvlib_error.h"
#include "nss.h"

int USERINssGetByUID(unsigned int uid, PKIVOUSER *ppUser)
{
    if (!ppUser) {
        KVLIBCErrInvalidArgument("((void *)0) != ppUser", __FILE_NAME__, __LINE__);
        return -1;
    }
    return kivo::user::RecordFromNss(nullptr, uid, ppUser);
}
