/*
 * Steps the handle's cursor once and copies the record out, looping past marked records when
 * bSkipMeta is exactly 1. The step comes from cursorType, which a skip may rewrite in the handle,
 * so the next call carries on in the same direction.
 */
#include <cerrno>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbCursorGet(PKVLIBBDB pDb, int bSkipMeta, void **ppKey, size_t *pcbKey, void **ppData,
                                  size_t *pcbData)
{
    using namespace kivo::core::bdb;
    if (!pDb || !ppKey || !pcbKey || !ppData || !pcbData || pDb->cursorType < KVLIBBDB_CURSOR_AT ||
        pDb->cursorType > KVLIBBDB_CURSOR_PREV) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Indexed by cursorType, so the order must match the KVLIBBDB_CURSOR_ values.
    static const unsigned flags[] = {0, R_CURSOR, R_FIRST, R_LAST, R_NEXT, R_PREV};
    DB *db = pDb->db;
    for (;;) {
        DBT key{}, data{};
        // Only an "at" read takes *ppKey as input; the copy-out below then replaces it with the
        // key found.
        if (pDb->cursorType == KVLIBBDB_CURSOR_AT && !DbtSet(&key, *ppKey, *pcbKey))
            return -1;
        const int r = db->seq(db, &key, &data, flags[pDb->cursorType]);
        if (r < 0) {
            ReportFailure(Op::Seq, errno, __FILE_NAME__, __LINE__);
            return -1;
        }
        if (r == 1) {
            KVLIBC_ERR_SET(ERR_DB_CURSOR_END);
            return -1;
        }
        if (DbtCopyout(&key, ppKey, pcbKey, false) != 0 || DbtCopyout(&data, ppData, pcbData, true) != 0)
            return -1;
        // The marked record is already copied out, so a walk that ends here leaves it in the
        // caller's buffers.
        if (bSkipMeta != 1 || !IsMarked(key.data, key.size))
            return 0;
        // Walk on past the marked record; reading "at" the same key again would
        // return it forever.
        if (pDb->cursorType == KVLIBBDB_CURSOR_FIRST || pDb->cursorType == KVLIBBDB_CURSOR_AT)
            pDb->cursorType = KVLIBBDB_CURSOR_NEXT;
        else if (pDb->cursorType == KVLIBBDB_CURSOR_LAST)
            pDb->cursorType = KVLIBBDB_CURSOR_PREV;
    }
}
