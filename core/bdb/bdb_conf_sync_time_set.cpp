#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbConfSyncTimeSet(PKVLIBBDB pDb, time_t t)
{
    using namespace kivo::core::bdb;
    if (!KVLIBC_CHECK_ARG(pDb, "((void *)0) != pDb"))
        return -1;
    // Stored as the 4-byte value the devices have always kept.
    const auto value = static_cast<int32_t>(t);
    // The changed records reach the disk before a time that vouches for them.
    if (pDb->changed && value != kNoSyncTime && KVLIBCBdbSync(pDb) != 0)
        return -1;
    return SetInt32(pDb, SZK_BDB_SYNC_TIME, sizeof SZK_BDB_SYNC_TIME - 1, value);
}
