/*
 * Reads a user's uid, gid or both through a full KIVOUserGet lookup, freeing the record before it
 * answers.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserGetUGID(const char *szName, int *pUid, int *pGid)
{
    if (!szName || (!pUid && !pGid)) {
        KVLIBCErrInvalidArgument(!szName ? "((void *)0) != szName" : "NULL != pUid || NULL != pGid", __FILE_NAME__,
                                 __LINE__);
        return -1;
    }
    PKIVOUSER pUser = nullptr;
    if (KIVOUserGet(szName, &pUser) != 0)
        return -1;
    const int uid = pUser->uid, gid = pUser->gid;
    KIVOUserFree(pUser);
    // An id of -1 counts as no id and fails the call, even when the caller asked only for the
    // other one.
    if (uid == -1 || gid == -1)
        return -1;
    if (pUid)
        *pUid = uid;
    if (pGid)
        *pGid = gid;
    return 0;
}
