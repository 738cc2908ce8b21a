/*
 * Counts the users whose kinds are in the mask by enumerating them into a scratch list and passing
 * on KIVOUserEnum's result.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserTotalNum(int kindMask)
{
    if (!(kindMask & (KIVO_USER_LOCAL | KIVO_USER_DOMAIN | KIVO_USER_LDAP))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    if (!pList)
        return -1;
    const int n = KIVOUserEnum(&pList, kindMask);
    KVLIBCSzListFree(pList);
    return n;
}
