/*
 * Stores one record. The value is scrambled into a private buffer, BeforeChange takes a valid sync
 * time off the disk, and only then is the tree touched; the key itself is stored as given.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbSet(PKVLIBBDB pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData)
{
    using namespace kivo::core::bdb;
    DBT key, plain;
    if (!pDb || !DbtSet(&key, pKey, cbKey) || !DbtSet(&plain, pData, cbData)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Most cache values are short: scramble them on the stack.
    unsigned char small[512];
    kivo::CPtr<unsigned char> heap;
    unsigned char *buf = small;
    // A value of 512 bytes still fits the stack buffer; one of 513 goes to the heap.
    if (cbData > sizeof small) {
        heap.reset(static_cast<unsigned char *>(std::calloc(1, cbData)));
        if (!heap) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        buf = heap.get();
    }
    if (DbtEncode(&plain, buf, cbData) != 0)
        return -1;
    DBT data{buf, cbData};
    // This can re-enter KVLIBCBdbSet through SetInt32 to store the sync time.
    if (BeforeChange(pDb, pKey, cbKey) != 0)
        return -1;
    // del answers 1 for an absent key, so the first store of a marked record passes the test
    // below.
    DB *db = pDb->db;
    // A marked record is unique even in a tree that allows duplicates.
    if (IsMarked(pKey, cbKey) && db->del(db, &key, 0) < 0) {
        ReportFailure(Op::Del, errno, __FILE_NAME__, __LINE__);
        return -1;
    }
    // With flags 0 a plain tree replaces the old value, while one opened with R_DUP gains another
    // record.
    if (db->put(db, &key, &data, 0) < 0) {
        ReportFailure(Op::Put, errno, __FILE_NAME__, __LINE__);
        return -1;
    }
    return 0;
}
