/*
 * Fills a struct group that borrows pGroup's name and member pointers, so it is usable only while
 * pGroup lives; the password is a shared static "x".
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupToUnixGroup(PKIVOGROUP pGroup, struct group* pGr)
{
    if (!pGroup || !pGr) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    static char szPasswd[] = "x";
    pGr->gr_name = pGroup->szName;
    pGr->gr_passwd = szPasswd;
    pGr->gr_gid = static_cast<gid_t>(pGroup->gid);
    pGr->gr_mem = pGroup->ppszMember;
    return 0;
}
