/*
 * Runs KIVOUserSet on a batch of one; a null szOldName makes the item a new user.
 */
#include "kivo_user_set.h"
#include "kvlib_error.h"

extern "C" int KIVOUserSetOne(const char *szOldName, PKIVOUSER pUser, PKVLIBMRESULT *ppMResult)
{
    if (!pUser || !ppMResult) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char *old = const_cast<char *>(szOldName);
    return KIVOUserSet(&old, &pUser, 1, ppMResult);
}
