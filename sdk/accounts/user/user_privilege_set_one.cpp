/*
 * Wraps one name and its list in arrays of length 1 for KIVOUserPrivilegeSet; a null list removes
 * the user's privileges.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBUserPrivilegeSetOne(const char *szName, PKVLIBSZLIST pList)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char *names[] = {const_cast<char *>(szName)};
    PKVLIBSZLIST lists[] = {pList};
    return KIVOUserPrivilegeSet(names, lists, 1);
}
