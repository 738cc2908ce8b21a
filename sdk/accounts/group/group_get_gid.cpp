/*
 * Looks a group up by name and hands back its gid; a stored gid of -1 is reported as failure.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupGetGID(const char* szName, int* pGid)
{
    if (!szName || !pGid) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PKIVOGROUP g = nullptr;
    if (KIVOGroupGet(szName, &g) != 0) {
        KIVOGroupFree(g);
        return -1;
    }
    *pGid = g->gid;
    KIVOGroupFree(g);
    return *pGid == -1 ? -1 : 0;
}
