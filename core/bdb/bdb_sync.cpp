/*
 * Flushes the cached pages to disk and, only on success, clears changed, so that BeforeChange
 * looks at the sync time again.
 */
#include <cerrno>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbSync(PKVLIBBDB pDb)
{
    using namespace kivo::core::bdb;
    if (!pDb || !pDb->db) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (pDb->db->sync(pDb->db, 0) != 0) {
        ReportFailure(Op::Sync, errno, __FILE_NAME__, __LINE__);
        return -1;
    }
    pDb->changed = 0;
    return 0;
}
