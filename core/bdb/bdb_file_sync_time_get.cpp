#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbFileSyncTimeGet(PKVLIBBDB pDb, const char *szFileName, time_t *ptimeSync)
{
    using namespace kivo::core::bdb;
    if (!ArgPresent(pDb, "((void *)0) != pDb", __FILE_NAME__, __LINE__) ||
        !ArgPresent(szFileName, "((void *)0) != szFileName", __FILE_NAME__, __LINE__) ||
        !ArgPresent(ptimeSync, "NULL != ptimeSync", __FILE_NAME__, __LINE__))
        return -1;
    char key[256];
    const size_t cbKey = FileSyncKey(szFileName, key);
    int32_t stored;
    if (GetInt32(pDb, key, cbKey, &stored) != 0)
        return -1;
    *ptimeSync = stored;
    return 0;
}
