/*
 * Deletes one record that matches both key and data, leaving other records under the same key
 * alone. It walks the key's duplicates with the cursor, compares each value in plain form, and
 * deletes at the cursor.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbDeletePair(PKVLIBBDB pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData)
{
    using namespace kivo::core::bdb;
    DBT key, want;
    if (!pDb || !DbtSet(&key, pKey, cbKey) || !DbtSet(&want, pData, cbData)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    DB *db = pDb->db;
    kivo::CPtr<unsigned char> plain(static_cast<unsigned char *>(std::malloc(cbData)));
    if (!plain) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The cursor moved here is the handle's own: later walks start afresh.
    DBT k = key, v{};
    // With values A, B, C under the key and B wanted, R_CURSOR lands on A and R_NEXT on B.
    for (unsigned flag = R_CURSOR;; flag = R_NEXT) {
        const int r = db->seq(db, &k, &v, flag);
        if (r < 0) {
            ReportFailure(Op::Seq, errno, __FILE_NAME__, __LINE__);
            return -1;
        }
        // A different key means the duplicates are used up.
        if (r == 1 || k.size != cbKey || std::memcmp(k.data, pKey, cbKey) != 0)
            break;
        if (v.size != cbData || DbtEncode(&v, plain.get(), cbData) != 0 ||
            std::memcmp(plain.get(), pData, cbData) != 0)
            continue;
        // Called only once a match is found; it must not move the cursor, which picks the record
        // to delete.
        if (BeforeChange(pDb, pKey, cbKey) != 0)
            return -1;
        if (db->del(db, &k, R_CURSOR) < 0) {
            ReportFailure(Op::Del, errno, __FILE_NAME__, __LINE__);
            return -1;
        }
        return 0;
    }
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return -1;
}
