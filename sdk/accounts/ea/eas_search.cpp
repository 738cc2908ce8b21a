/*
 * Looks an entry up by exact name, returning its index or -1. KIVOEASWrite relies on ERR_NOT_FOUND
 * to tell a new name from a failure.
 */
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEASSearch(PKIVOEAS pEas, const char *szName)
{
    if (!pEas || !szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // From the last entry: the highest index wins.
    for (int i = kivo::ea::Count(pEas) - 1; i >= 0; --i)
        if (pEas->pEntries[i].szName && std::strcmp(pEas->pEntries[i].szName, szName) == 0)
            return i;
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return -1;
}
