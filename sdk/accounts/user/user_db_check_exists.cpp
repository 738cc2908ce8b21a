/*
 * Looks a key up in the name file. szName may be null, but a given buffer needs a positive size.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserDBCheckExists(PKIVOUSERDB pDb, const char *szKey, int cchKey, char *szName, int cbName)
{
    if (!pDb || !pDb->pPWDName || !szKey || cchKey <= 0 || (szName && cbName <= 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    return kivo::accounts::StoredName(pDb->pPWDName, szKey, cchKey, szName, cbName, ERR_USER_NOT_FOUND);
}
