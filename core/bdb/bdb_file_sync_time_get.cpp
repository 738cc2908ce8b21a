/*
 * Looks up the sync time recorded for one file name, stored as a 4-byte record under the key from
 * FileSyncKey, and widens it to time_t. On failure *ptimeSync is left untouched.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbFileSyncTimeGet(PKVLIBBDB pDb, const char *szFileName, time_t *ptimeSync)
{
    using namespace kivo::core::bdb;
    if (!KVLIBC_CHECK_ARG(pDb, "((void *)0) != pDb") ||
        !KVLIBC_CHECK_ARG(szFileName, "((void *)0) != szFileName") ||
        !KVLIBC_CHECK_ARG(ptimeSync, "NULL != ptimeSync"))
        return -1;
    char key[256];
    const size_t cbKey = FileSyncKey(szFileName, key);
    int32_t stored;
    if (GetInt32(pDb, key, cbKey, &stored) != 0)
        return -1;
    *ptimeSync = stored;
    return 0;
}
