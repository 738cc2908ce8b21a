/*
 * Returns a user's privilege list for the caller to free, falling back to the default list when no
 * stored one is obtained.
 */
#include <strings.h>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"

extern "C" PKVLIBSZLIST KIVOUserPrivilegeGet(const char *szName)
{
    using namespace kivo::user;
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    // For these two accounts null is the normal answer, and no error code is set here.
    if (strcasecmp(szName, "admin") == 0 || strcasecmp(szName, "guest") == 0)
        return nullptr;
    LockedCache cache;
    if (!cache)
        return nullptr;
    PKVLIBSZLIST pList = KVLIBCListDBGet1(cache.get()->pPWDAppPriv, szName, 0);
    if (!pList)
        pList = KIVOUserPrivilegeDefaultGet();
    // A failed finish discards the list even though it was already read.
    if (cache.Finish(0) != 0) {
        KVLIBCSzListFree(pList);
        return nullptr;
    }
    return pList;
}
