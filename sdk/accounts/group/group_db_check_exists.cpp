/*
 * Checks the arguments and leaves the lookup in the name cache to StoredName. A name buffer must
 * come with a positive size, and a null buffer with a size of zero or less.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupDBCheckExists(PKIVOGROUPDB pDb, const char* szKey, int cchKey, char* szName, int cbName)
{
    if (!pDb || !pDb->pGRPName || !szKey || cchKey <= 0 || (!szName && cbName > 0) || (szName && cbName <= 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    return kivo::accounts::StoredName(pDb->pGRPName, szKey, cchKey, szName, cbName, ERR_GROUP_NOT_FOUND);
}
