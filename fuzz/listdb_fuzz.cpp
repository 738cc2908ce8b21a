// List records are read back from database files in /tmp: whatever their
// bytes, the unpacker must refuse them or return a list every operation can
// walk, and a list it accepts must pack back to the same bytes (its free gap
// cleared).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvlib_listdb.h"

namespace {

// Odd first byte: the input is a list (NUL-separated strings, then pairs of
// offset and value bytes that damage its packed record), so that records
// close to valid ones are tried without coverage from the library.
std::vector<uint8_t> DamagedListRecord(const uint8_t* data, size_t size)
{
    const uint8_t* sep = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
    const size_t cbList = sep ? static_cast<size_t>(sep - data) : size;
    PKVLIBSZLIST l = KVLIBCSzListAlloc(0);
    std::string s;
    for (size_t i = 0; i <= cbList && l; ++i) {
        if (i == cbList || data[i] == 0) {
            if (s.size() % 3 == 1)
                KVLIBCSzListInsert(&l, l->nItem + 1, s.c_str());  // leaves a hole
            else
                KVLIBCSzListPush(&l, s.c_str());
            s.clear();
        } else {
            s.push_back(static_cast<char>(data[i]));
        }
    }
    if (!l)
        return {};
    void* p = KVLIBCListDBPack(l, l->cbAlloc);
    std::vector<uint8_t> rec(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + l->cbAlloc);
    std::free(p);
    KVLIBCSzListFree(l);
    for (size_t i = cbList + 1; sep && i + 2 < size; i += 3) {
        const size_t off = (size_t{data[i]} << 8 | data[i + 1]) % rec.size();
        rec[off] = data[i + 2];
    }
    return rec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> rec;
    if (data[0] % 2) {
        rec = DamagedListRecord(data + 1, size - 1);
    } else {
        rec.assign(data + 1, data + size);
        // Mutations rarely keep a record's length and its cbAlloc equal.
        if (rec.size() >= 512) {
            const int32_t cb = static_cast<int32_t>(rec.size());
            std::memcpy(rec.data(), &cb, 4);
        }
    }
    if (rec.empty())
        return 0;
    PKVLIBSZLIST l = KVLIBCListDBUnpack(rec.data(), static_cast<int>(rec.size()));
    if (!l)
        return 0;
    size_t total = 0;
    for (int i = 0; i < l->nItem; ++i)
        total += std::strlen(KVLIBCSzListGet(l, i));
    void* again = KVLIBCListDBPack(l, l->cbAlloc);
    if (!again)
        abort();
    // The free gap packs as zeros; every other byte as it was read.
    const size_t gap = KVLIBSZLIST_HEADER_SIZE + KVLIBSZLIST_SLOT_SIZE * static_cast<size_t>(l->nItem);
    const auto* out = static_cast<const uint8_t*>(again);
    for (size_t i = 0; i < rec.size(); ++i)
        if (out[i] != (i >= gap && i < l->pStrTop ? 0 : rec[i]))
            abort();
    std::free(again);
    // Growing and changing an unpacked list stays inside its block.
    KVLIBCSzListPush(&l, "fuzz");
    if (l && l->nItem > 0)
        KVLIBCSzListSet(&l, 0, "a longer replacement text than before");
    KVLIBCSzListFree(l);
    return total == SIZE_MAX;  // keeps the walk from being optimised away
}
