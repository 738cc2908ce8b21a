#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserPrivilegeSet(char **ppszNames, PKVLIBSZLIST *ppLists, int n)
{
    using namespace kivo::user;
    if (!ppszNames || !ppLists || n <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    LockedCache cache(true);
    if (!cache)
        return -1;
    // One user's failure is logged by its step and leaves the others.
    for (int i = 0; i < n; ++i) {
        if (ppLists[i])
            USERIPrivilegeSet(cache.get(), ppszNames[i], ppLists[i]);
        else
            USERIPrivilegeRemove(cache.get(), ppszNames[i]);
    }
    return cache.Finish(KIVOUserDBDump(cache.get()));
}
