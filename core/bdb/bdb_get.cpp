/*
 * Looks up one key and has DbtCopyout place the descrambled value in the caller's buffer, which
 * may be moved or replaced on the way.
 */
#include <cerrno>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbGet(PKVLIBBDB pDb, const void *pKey, size_t cbKey, void **ppData, size_t *pcbData)
{
    using namespace kivo::core::bdb;
    DBT key, data{};
    if (!pDb || !ppData || !pcbData || !DbtSet(&key, pKey, cbKey)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int r = pDb->db->get(pDb->db, &key, &data, 0);
    if (r < 0) {
        ReportFailure(Op::Get, errno, __FILE_NAME__, __LINE__);
        return -1;
    }
    // The library answers 1 for an absent key, and errno means nothing then.
    if (r == 1) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    return DbtCopyout(&data, ppData, pcbData, true);
}
