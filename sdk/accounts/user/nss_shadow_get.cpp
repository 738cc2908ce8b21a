/*
 * Reads a user's shadow entry by name and copies out the hash and six ageing values, with 1 for
 * found, 0 for no such user and -1 for an error.
 */
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "nss.h"

int USERINssShadowGet(const char *szName, char *szHash, int cbHash, int *pLastChg, int *pMin, int *pMax, int *pWarn,
                      int *pInact, int *pExpire)
{
    using namespace kivo::user;
    if (!szName) {
        KVLIBCErrInvalidArgument("((void *)0) != szName", __FILE_NAME__, __LINE__);
        return -1;
    }
    struct spwd sp, *res = nullptr;
    char buf[4096];
    const int e = getspnam_r(szName, &sp, buf, sizeof buf, &res);
    if (!res) {
        if (e == 0 || e == ENOENT)
            return 0;
        errno = e;
        KIVO_LOG(LOG_ERR, "getspnam_r [%s] failed. %m", szName);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    CopyOut(szHash, cbHash, sp.sp_pwdp);
    // Both arrays must keep the same order, since values are paired with outputs by index; a null
    // output is skipped.
    int *outs[] = {pLastChg, pMin, pMax, pWarn, pInact, pExpire};
    const long vals[] = {sp.sp_lstchg, sp.sp_min, sp.sp_max, sp.sp_warn, sp.sp_inact, sp.sp_expire};
    for (int i = 0; i < 6; ++i)
        if (outs[i])
            *outs[i] = static_cast<int>(vals[i]);
    // buf held the password hash; a plain memset just before return could be optimized away.
    explicit_bzero(buf, sizeof buf);
    return 1;
}
