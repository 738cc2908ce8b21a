/*
 * Looks a user up by name through NSS, then fills the two password flags for that name. Any lookup
 * result but 1 becomes -1.
 */
#include "internal.h"
#include "kvlib_error.h"
#include "nss.h"

extern "C" int KIVOUserInfoGetFromNssByName(const char *szName, int *pUid, int *pGid, char *szGecos, int cbGecos,
                                            char *szHome, int cbHome, char *szShell, int cbShell, int *pbNoChangePw,
                                            int *pExpire)
{
    // Negating each pointer compares nullness alone: both set or both null passes, one of each
    // fails.
    if (!szName || (!pbNoChangePw) != (!pExpire)) {
        KVLIBCErrInvalidArgument(!szName ? "((void *)0) != szName" : "(NULL == pbNoChangePw) == (NULL == pExpire)",
                                 __FILE_NAME__, __LINE__);
        return -1;
    }
    if (USERINssPasswdGet(szName, pUid, pGid, szGecos, cbGecos, szHome, cbHome, szShell, cbShell) != 1)
        return -1;
    kivo::user::ShadowFlags(szName, pbNoChangePw, pExpire);
    return 1;
}
