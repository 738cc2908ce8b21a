/*
 * Returns the stored flag itself, so a stored -1 looks the same as a failure.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbDeprecatedGet(PKVLIBBDB pDb)
{
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int32_t value;
    if (kivo::core::bdb::GetInt32(pDb, SZK_BDB_DEPRECATED, sizeof SZK_BDB_DEPRECATED, &value) != 0)
        return -1;
    return value;
}
