#include <cerrno>
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbClose(PKVLIBBDB pDb)
{
    using namespace kivo::core::bdb;
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    DB *db = pDb->db;
    std::free(pDb);
    // Closing writes the cached pages out: a failure here is a lost write.
    if (db && db->close(db) != 0) {
        ReportFailure(Op::Close, errno, __FILE_NAME__, __LINE__);
        return -1;
    }
    return 0;
}
