#include <cstdint>
#include <cstring>
#include <new>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace kivo::core::listdb {
namespace {

// Records come from database files in /tmp: fields are read byte-wise, the
// buffer may be unaligned.
uint32_t Field(const unsigned char *p, size_t off)
{
    uint32_t v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

}  // namespace

bool RecordValid(const unsigned char *p, size_t cb)
{
    constexpr size_t kHeader = KVLIBSZLIST_HEADER_SIZE;
    if (cb < KVLIBSZLIST_MIN_SIZE || cb > INT32_MAX)
        return false;
    const int32_t cbAlloc = static_cast<int32_t>(Field(p, 0));
    const int32_t nItem = static_cast<int32_t>(Field(p, 4));
    const int32_t cbFree = static_cast<int32_t>(Field(p, 8));
    const int32_t sortMode = static_cast<int32_t>(Field(p, 12));
    const uint32_t strTop = Field(p, 16), empty = Field(p, 20);
    if (cbAlloc < 0 || static_cast<size_t>(cbAlloc) != cb || nItem < 0)
        return false;
    if (sortMode != KVLIBSZLIST_UNSORTED && sortMode != KVLIBSZLIST_SORT_STR && sortMode != KVLIBSZLIST_SORT_CASE)
        return false;
    if (empty != cb - 1 || p[cb - 1] != '\0')
        return false;
    // 64-bit sums: a huge item count must not wrap into a small slot area.
    const uint64_t slotsEnd = kHeader + uint64_t{KVLIBSZLIST_SLOT_SIZE} * static_cast<uint64_t>(nItem);
    if (slotsEnd > strTop || strTop > cb || cbFree < 0 || static_cast<uint64_t>(cbFree) != strTop - slotsEnd)
        return false;
    // Every string then ends inside the record, at the latest at its last byte.
    for (int32_t i = 0; i < nItem; ++i) {
        const uint32_t off = Field(p, kHeader + KVLIBSZLIST_SLOT_SIZE * static_cast<size_t>(i));
        if (off >= cb || (off < strTop && off != empty))
            return false;
    }
    return true;
}

bool MakeKey(const char *szName, bool bHashKey, std::string& key)
{
    const int cbUpper = KVLIBCUnicodeUTF8StrUpper(szName, nullptr, 0);
    if (cbUpper < 0)
        return false;
    try {
        // Upper-casing may change the byte length, so the length is asked first.
        std::string upper(static_cast<size_t>(cbUpper) + 1, '\0');
        if (KVLIBCUnicodeUTF8StrUpper(szName, upper.data(), static_cast<int>(upper.size())) != cbUpper)
            return false;
        upper.resize(static_cast<size_t>(cbUpper));
        key.assign(bHashKey ? "#" : "");
        key += upper;
        key.push_back('\0');
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

}  // namespace kivo::core::listdb
