/*
 * The key length counts the terminating NUL, and the getter must use the same length.
 */
#include "internal.h"

extern "C" int KVLIBCBdbDeprecatedSet(PKVLIBBDB pDb, int value)
{
    return kivo::core::bdb::SetInt32(pDb, SZK_BDB_DEPRECATED, sizeof SZK_BDB_DEPRECATED, value);
}
