/*
 * Looks a user up by uid through NSS, then uses the name it found to fetch the password flags.
 * Lookup results other than 1 go back to the caller unchanged.
 */
#include "internal.h"
#include "kvlib_error.h"
#include "nss.h"

extern "C" int KIVOUserInfoGetFromNssByUID(unsigned int uid, char *szName, int cbName, int *pGid, char *szGecos,
                                           int cbGecos, char *szHome, int cbHome, char *szShell, int cbShell,
                                           int *pbNoChangePw, int *pExpire)
{
    if ((!pbNoChangePw) != (!pExpire)) {
        KVLIBCErrInvalidArgument("(NULL == pbNoChangePw) == (NULL == pExpire)", __FILE_NAME__, __LINE__);
        return -1;
    }
    // A local buffer takes the name because ShadowFlags needs it whole, even when the caller's own
    // buffer is too small.
    char szFound[KIVO_USER_KEY_MAX];
    const int r = USERINssPasswdGetByUID(uid, pGid, szFound, sizeof szFound, szGecos, cbGecos, szHome, cbHome,
                                         szShell, cbShell);
    if (r != 1)
        return r;
    kivo::user::ShadowFlags(szFound, pbNoChangePw, pExpire);
    kivo::user::CopyOut(szName, cbName, szFound);
    return 1;
}
