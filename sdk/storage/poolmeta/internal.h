// What the pool-metadata operations share: the version-1 table and the
// record I/O.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kivo_pool_meta.h"

namespace kivo::storage::poolmeta {

extern const POOL_META_OPERATOR kOperatorsV1;

// Walks the live records from the first slot until `counts` of them were
// read, passing each to `fn`(slot, key, value) until it returns true.
// *pFirstDeleted receives the first deleted slot met (-1 none) and *pNext
// the slot after the last one read. 1 stopped at a record, 0 walked to the
// end, -1 after a short read (logged).
int Walk(const POOL_META& meta, const std::function<bool(unsigned slot, std::string_view key,
                                                          std::string_view value)>& fn,
         long* pFirstDeleted = nullptr, unsigned* pNext = nullptr);

// Writes one 1024-byte field (the text cut to 1023 characters, then NULs)
// at the offset. false after logging.
bool WriteField(int fd, long long offset, const char* text);

// Offset of a slot.
inline long long SlotOffset(unsigned slot)
{
    return POOL_META_HEADER_SIZE + static_cast<long long>(POOL_META_RECORD_SIZE) * slot;
}

}  // namespace kivo::storage::poolmeta
