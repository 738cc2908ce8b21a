#include <cstring>

#include "internal.h"
#include "kivo_cxx/szhash_order.h"

namespace kivo {

int SzHashFirstSlots(const char* const* keys, size_t nKeys, size_t cbValue, int cbStr,
                     int (&slots)[KVLIBSZHASH_FIRST_BUCKETS])
{
    using namespace core::szhash;
    constexpr int n = KVLIBSZHASH_FIRST_BUCKETS;
    for (int& s : slots)
        s = -1;
    int32_t nItems = 0;
    int64_t cbFree = cbStr < KVLIBSZHASH_MIN_STR ? KVLIBSZHASH_MIN_STR : cbStr;
    for (size_t k = 0; k < nKeys; ++k) {
        // A fresh block holds no tombstones: the probe ends at the key or at
        // the first empty slot.
        int i = static_cast<int>(Hash(keys[k]) % static_cast<uint32_t>(n));
        while (slots[i] >= 0 && std::strcmp(keys[slots[i]], keys[k]) != 0)
            i = i + 1 == n ? 0 : i + 1;
        if (slots[i] >= 0)
            continue;  // the same value again: nothing grows
        const int64_t need = static_cast<int64_t>(std::strlen(keys[k]) + cbValue) + 2;
        if (MustRebuild(n, nItems, need, cbFree))
            return -1;
        slots[i] = static_cast<int>(k);
        ++nItems;
        cbFree -= need;
    }
    return nItems;
}

}  // namespace kivo
