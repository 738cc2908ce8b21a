// List records are read back from database files in /tmp: whatever their
// bytes, the unpacker must refuse them or return a list every operation can
// walk, and a list it accepts must pack back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kvlib_listdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Mutations rarely keep a record's length and its cbAlloc equal; make them
    // agree half the time so that the deeper checks are reached.
    std::vector<uint8_t> rec(data, data + size);
    if (rec.size() >= 512 && rec[1] % 2 == 0) {
        const int32_t cb = static_cast<int32_t>(rec.size());
        std::memcpy(rec.data(), &cb, 4);
        rec.back() = 0;
        const uint32_t last = static_cast<uint32_t>(rec.size() - 1);
        std::memcpy(rec.data() + 20, &last, 4);
    }
    PKVLIBSZLIST l = KVLIBCListDBUnpack(rec.data(), static_cast<int>(rec.size()));
    if (!l)
        return 0;
    size_t total = 0;
    for (int i = 0; i < l->nItem; ++i)
        total += std::strlen(KVLIBCSzListGet(l, i));
    void* again = KVLIBCListDBPack(l, l->cbAlloc);
    if (!again || std::memcmp(again, rec.data(), rec.size()) != 0)
        abort();
    std::free(again);
    // Growing and changing an unpacked list stays inside its block.
    KVLIBCSzListPush(&l, "fuzz");
    if (l && l->nItem > 0)
        KVLIBCSzListSet(&l, 0, "a longer replacement text than before");
    KVLIBCSzListFree(l);
    return total == SIZE_MAX;  // keeps the walk from being optimised away
}
