// Small helpers shared by the string-list tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvlib_szlist.h"

namespace szlist_test {

// Owns a list for a test; the operations under test take &p.
struct List {
    PKVLIBSZLIST p;
    explicit List(int cb = 0) : p(KVLIBCSzListAlloc(cb)) {}
    List(std::initializer_list<const char*> items, int mode = 0) : p(KVLIBCSzListAlloc(0))
    {
        for (const char* s : items)
            KVLIBCSzListPush(&p, s);
        KVLIBCSzListSort(p, mode);
    }
    ~List() { KVLIBCSzListFree(p); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
};

inline std::vector<std::string> Items(PKVLIBSZLIST l)
{
    std::vector<std::string> v;
    for (int i = 0; i < l->nItem; ++i)
        v.emplace_back(KVLIBCSzListGet(l, i));
    return v;
}

// The layout invariants every operation must keep.
inline void ExpectSound(PKVLIBSZLIST l)
{
    const char* base = reinterpret_cast<const char*>(l);
    EXPECT_GE(l->cbAlloc, KVLIBSZLIST_MIN_SIZE);
    EXPECT_EQ(l->pEmpty, static_cast<uint32_t>(l->cbAlloc - 1));
    EXPECT_EQ(base[l->pEmpty], '\0');
    EXPECT_EQ(l->cbFree, l->cbAlloc - KVLIBSZLIST_HEADER_SIZE - KVLIBSZLIST_SLOT_SIZE * l->nItem -
                             (l->cbAlloc - static_cast<int>(l->pStrTop)));
    EXPECT_GE(l->cbFree, 0);
    for (int i = 0; i < l->nItem; ++i) {
        EXPECT_GE(l->item[i], l->pStrTop) << i;
        EXPECT_LT(l->item[i], static_cast<uint32_t>(l->cbAlloc)) << i;
    }
}

}  // namespace szlist_test
