#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbConfSyncTimeGet(PKVLIBBDB pDb, void **ppData)
{
    using namespace kivo::core::bdb;
    if (!KVLIBC_CHECK_ARG(pDb, "((void *)0) != pDb") ||
        !KVLIBC_CHECK_ARG(ppData, "((void *)0) != ppData"))
        return -1;
    size_t cb = 0;
    if (*ppData) {  // the buffer's size is unknown here: start afresh
        std::free(*ppData);
        *ppData = nullptr;
    }
    if (KVLIBCBdbGet(pDb, SZK_BDB_SYNC_TIME, sizeof SZK_BDB_SYNC_TIME - 1, ppData, &cb) != 0)
        return -1;
    // Callers read the first 4 bytes: a shorter value must not reach them.
    if (cb < sizeof(int32_t)) {
        std::free(*ppData);
        *ppData = nullptr;
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    return 0;
}
