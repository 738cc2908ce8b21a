// The user and group records: one block holding the record and its strings,
// grown in place and refilled.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace kivo::accounts {

// True when p points into the record's block: such an argument would be
// overwritten while the record is filled again.
template <typename Record>
bool InsideRecord(const void* p, const Record* pBlock)
{
    if (!p || !pBlock)
        return false;
    const auto* b = reinterpret_cast<const char*>(pBlock);
    const auto* q = static_cast<const char*>(p);
    return std::greater_equal<const char*>()(q, b) && std::less<const char*>()(q, b + pBlock->cbAlloc);
}

// The block grown to at least `need` bytes and cleared, its size in cbAlloc,
// ready to be filled. realloc keeps the old record when it cannot grow: NULL
// then, with 0x0200 recorded and logged, and p still valid.
template <typename Record>
Record* ClearedRecord(Record* p, size_t need)
{
    size_t cbAlloc = p ? static_cast<size_t>(p->cbAlloc) : 0;
    if (need > cbAlloc) {
        void* n = std::realloc(p, need);
        if (!n) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc failed. kivoerr=0x%04X", KVLIBCErrGet());
            return nullptr;
        }
        p = static_cast<Record*>(n);
        cbAlloc = need;
    }
    std::memset(p, 0, cbAlloc);
    p->cbAlloc = static_cast<int>(cbAlloc);
    return p;
}

}  // namespace kivo::accounts
