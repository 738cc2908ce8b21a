/*
 * Walks the tree in key order and passes each descrambled value to a callback, skipping keys that
 * begin with '#'. One buffer serves the whole walk and is wiped on every return. The result is 0
 * at the end of the tree, 1 when the callback stops the walk and -1 on failure.
 */
#include "kivo_cxx/bdb_walk.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace kivo::bdb {

int WalkRecords(PKVLIBBDB pDb, RecordFn fn, void* ctx)
{
    using namespace kivo::core::bdb;
    if (!pDb || !pDb->db || !fn) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const kivo::FoldedScrambler* t = TableInit();
    if (!t)
        return -1;
    DB* db = pDb->db;
    std::vector<unsigned char> value;
    kivo::ScopeExit wipe([&value] {
        if (!value.empty())
            explicit_bzero(value.data(), value.size());
    });
    DBT key{}, data{};
    for (int r = db->seq(db, &key, &data, R_FIRST);; r = db->seq(db, &key, &data, R_NEXT)) {
        if (r < 0) {
            ReportFailure(Op::Seq, errno, __FILE_NAME__, __LINE__);
            return -1;
        }
        if (r == 1)
            return 0;
        if (IsMarked(key.data, key.size))
            continue;
        // The buffer never shrinks: after values of 100 and 40 bytes it still holds 100, so
        // lengths come from data.size.
        if (data.size > value.size()) {
            try {
                // Growing may free the old block, so its plain bytes are wiped beforehand.
                if (!value.empty())
                    explicit_bzero(value.data(), value.size());
                value.clear();
                value.resize(data.size);
            } catch (const std::bad_alloc&) {
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return -1;
            }
        }
        kivo::Scramble(*t, data.data, data.size, value.data());
        // The key points into the library's memory and the next record overwrites the value, so fn
        // must copy what it keeps.
        if (!fn(ctx, {static_cast<const char*>(key.data), key.size},
                {reinterpret_cast<const char*>(value.data()), data.size}))
            return 1;
    }
}

}  // namespace kivo::bdb
