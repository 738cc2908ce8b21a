/*
 * Closes the database and frees its cell, even when the close reports an error.
 */
#include <cstdlib>

#include "internal.h"

extern "C" int KIVOShareDBClose(PKIVOSHAREDB pShareDb)
{
    if (!pShareDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int r = pShareDb->pDb ? KVLIBCBdbClose(pShareDb->pDb) : 0;
    std::free(pShareDb);
    return r;
}
