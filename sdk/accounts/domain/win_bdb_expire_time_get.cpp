/*
 * Fetches the expire-time record of a domain database; the record's size is not passed on.
 */
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOWinBdbExpireTimeGet(PKVLIBBDB pDb, void **ppValue)
{
    if (!pDb || !ppValue) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    size_t cb = 0;
    return KVLIBCBdbGet(pDb, SZK_BDB_EXPIRE_TIME, sizeof SZK_BDB_EXPIRE_TIME - 1, ppValue, &cb);
}
