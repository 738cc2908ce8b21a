/*
 * Deletes by key alone, reporting a missing key as ERR_NOT_FOUND rather than as a database
 * failure.
 */
#include <cerrno>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbDelete(PKVLIBBDB pDb, const void *pKey, size_t cbKey)
{
    using namespace kivo::core::bdb;
    DBT key;
    if (!pDb || !DbtSet(&key, pKey, cbKey)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Runs before the delete, so a key that proves absent has passed through it too.
    if (BeforeChange(pDb, pKey, cbKey) != 0)
        return -1;
    const int r = pDb->db->del(pDb->db, &key, 0);
    if (r < 0) {
        ReportFailure(Op::Del, errno, __FILE_NAME__, __LINE__);
        return -1;
    }
    if (r == 1) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    return 0;
}
