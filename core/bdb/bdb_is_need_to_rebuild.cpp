#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbIsNeedToRebuild(PKVLIBBDB pDb, time_t t)
{
    using namespace kivo::core::bdb;
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int32_t stored;
    if (GetInt32(pDb, SZK_BDB_SYNC_TIME, sizeof SZK_BDB_SYNC_TIME - 1, &stored) != 0)
        return -1;
    // Compared as the 4-byte value it was stored as, so that a wider time_t
    // does not make every database look stale.
    return stored != static_cast<int32_t>(t);
}
