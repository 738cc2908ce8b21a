/*
 * Takes a null-terminated array of names, opens the user database for the length of the call and
 * lets USERIValidUserListGet build the result, with no group database given.
 */
#include <vector>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserGetValidUserList(char **ppszNames, char **ppOut, size_t *pcb)
{
    if (!ppszNames) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<const char *> names;
    for (char **p = ppszNames; *p; ++p)
        names.push_back(*p);
    PKIVOUSERDB pDb = KIVOUserDBOpen();
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const int r = USERIValidUserListGet(names, nullptr, pDb, ppOut, pcb);
    KIVOUserDBClose(pDb);
    return r;
}
