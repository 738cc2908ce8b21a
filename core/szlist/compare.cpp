// The comparisons of the sort modes, apart from the storage helpers: only
// they need ICU (the case-insensitive mode), so a list that is never sorted
// or searched that way never loads it.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unicode/ustring.h>

#include "internal.h"
#include "kivo_cxx/icu.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace kivo::core::szlist {
// Case mode passes on the result of the Unicode comparison, including -2 for failure. Other modes
// compare bytes, and the strcmp result is reduced to its sign because a raw -2 would be taken for
// a failure.
int Compare(int mode, const char* a, const char* b)
{
    if (mode == KVLIBSZLIST_SORT_CASE)
        return KVLIBCUnicodeUTF8StrCaseCmp(a, b);
    int c = strcmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Reorders only the offsets in item; the strings stay where they are. The caller has to record the
// new sortMode.
bool SortItems(PKVLIBSZLIST l, int mode)
{
    uint32_t* first = l->item;
    uint32_t* last = l->item + l->nItem;
    if (mode != KVLIBSZLIST_SORT_CASE) {
        const char* base = reinterpret_cast<const char*>(l);
        std::sort(first, last, [base](uint32_t a, uint32_t b) { return strcmp(base + a, base + b) < 0; });
        return true;
    }
    // Upper-case every item once up front: a failure then leaves the order
    // untouched, and the sort compares ready UTF-16 keys.
    UCollator* coll = KVLIBCUnicodeOpenCollator();
    if (!coll)
        return false;
    // Found once the collator is open: ICU is loaded.
    static const auto fromUtf8 = KIVO_ICU(u_strFromUTF8);
    static const auto strcoll = KIVO_ICU(ucol_strcoll);
    try {
        std::u16string pool;
        std::vector<std::pair<uint32_t, uint32_t>> keys;  // (start, length) in pool
        keys.reserve(static_cast<size_t>(l->nItem));
        std::vector<UChar> u16;
        int cap = 64;
        kivo::CPtr<UChar> upper(static_cast<UChar*>(malloc(sizeof(UChar) * cap)));
        if (!upper) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return false;
        }
        for (int i = 0; i < l->nItem; ++i) {
            const char* s = Item(l, i);
            size_t len = strlen(s);
            // UTF-8 text of len bytes never needs more than len UTF-16 units, so one more leaves
            // room for the terminator.
            u16.resize(len + 1);
            UErrorCode err = U_ZERO_ERROR;
            fromUtf8(u16.data(), static_cast<int32_t>(u16.size()), nullptr, s, static_cast<int32_t>(len), &err);
            if (U_FAILURE(err)) {
                KVLIBC_ERR_SET(ERR_CONVERSION);
                return false;
            }
            // The call gets the buffer's address and may replace it, so upper gives up ownership
            // first and takes back whatever comes out, before n is tested. The buffer is then
            // freed on the failure path too.
            UChar* buf = upper.release();
            int n = KVLIBCUnicodeUTF16StrUpper(u16.data(), &buf, cap);
            upper.reset(buf);
            if (n < 0)
                return false;
            // Tells the next call how much the buffer is known to hold: a result of 100 units
            // raises 64 to 101, one of 10 leaves it at 64.
            cap = std::max(cap, n + 1);
            // Positions are kept instead of pointers because pool may move as it grows. Results of
            // 3 and 5 units give the keys (0, 3) and (3, 5).
            keys.emplace_back(static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(n));
            pool.append(reinterpret_cast<const char16_t*>(upper.get()), static_cast<size_t>(n));
        }
        std::vector<int> order(static_cast<size_t>(l->nItem));
        for (int i = 0; i < l->nItem; ++i)
            order[static_cast<size_t>(i)] = i;
        // Taken only after the last append, which could still have moved the text.
        const UChar* p = reinterpret_cast<const UChar*>(pool.data());
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const auto& ka = keys[static_cast<size_t>(a)];
            const auto& kb = keys[static_cast<size_t>(b)];
            return strcoll(coll, p + ka.first, static_cast<int32_t>(ka.second), p + kb.first,
                                static_cast<int32_t>(kb.second)) == UCOL_LESS;
        });
        // The old offsets are copied first, as writing straight into item would overwrite some
        // that are still to be read. Offsets 90, 80, 70 with order 2, 0, 1 become 70, 90, 80.
        std::vector<uint32_t> offs(first, last);
        for (size_t i = 0; i < order.size(); ++i)
            first[i] = offs[static_cast<size_t>(order[i])];
        return true;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
}

int LinearFind(PKVLIBSZLIST l, const char* sz, int mode)
{
    for (int i = 0; i < l->nItem; ++i) {
        // A hole points at the shared NUL, so without this test it would match a search for an
        // empty string.
        if (IsHole(l, i))
            continue;
        int c = Compare(mode, sz, Item(l, i));
        if (c == 0)
            return i;
        if (c == -2)
            return -2;
    }
    return -1;
}

}  // namespace kivo::core::szlist

using namespace kivo::core::szlist;

// The items must be in sortMode order with no holes. Searching "c" in "a", "b", "d" moves lo to 2
// and then hi to 1, and returns ~2, which is -3; the caller complements it again to get 2. The
// complement keeps an insertion point of 0 apart from a match at index 0.
int KVLIBISzListBinarySearch(PKVLIBSZLIST pList, const char* sz, bool* pFailed)
{
    if (pFailed)
        *pFailed = false;
    int lo = 0, hi = pList->nItem - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = Compare(pList->sortMode, sz, Item(pList, mid));
        // The value returned after a failure is just where the search stopped, not an insertion
        // point, so a caller that needs the position must test *pFailed.
        if (c == -2) {
            if (pFailed)
                *pFailed = true;
            break;
        }
        if (c < 0)
            hi = mid - 1;
        else if (c > 0)
            lo = mid + 1;
        else
            return mid;
    }
    return ~lo;
}
