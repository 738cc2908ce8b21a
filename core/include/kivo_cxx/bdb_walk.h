// Every record of a cache file, in the tree's key order, for readers that
// want them all (the dumps): no copy of the key and no allocation per
// record, the value descrambled into one buffer kept for the whole walk.
// C++ only; not part of the C interface.
#pragma once
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kvlib_bdb.h"

namespace kivo::bdb {

using RecordFn = bool (*)(void* ctx, std::string_view key, std::string_view value);

// Calls fn for each record but the marked ones ('#' keys), from the first;
// the views last until fn returns. fn returns false to stop the walk. The
// walk moves the file's cursor: KVLIBCBdbCursorGet starts again from a
// KVLIBCBdbCursorSetType. 0 when every record was seen, 1 when fn stopped
// the walk, -1 with the error state set when the tree failed. The buffer is
// wiped at the end, so the values of a secrets file do not outlive the walk.
int WalkRecords(PKVLIBBDB pDb, RecordFn fn, void* ctx);

template <typename Fn>
int WalkRecords(PKVLIBBDB pDb, Fn&& fn)
{
    return WalkRecords(
        pDb,
        [](void* ctx, std::string_view key, std::string_view value) {
            return (*static_cast<std::remove_reference_t<Fn>*>(ctx))(key, value);
        },
        &fn);
}

}  // namespace kivo::bdb
