#pragma once
// Shared by the string-list operations. Items are 32-bit offsets from the
// block start, so every helper works on positions, never on cached pointers
// across a call that may grow the block.
#include <cstdint>
#include <cstring>

#include "kvlib_szlist.h"

namespace kivo::core::szlist {

inline char* Str(PKVLIBSZLIST l, uint32_t off) { return reinterpret_cast<char*>(l) + off; }
inline char* Item(PKVLIBSZLIST l, int i) { return Str(l, l->item[i]); }
inline bool IsHole(PKVLIBSZLIST l, int i) { return l->item[i] == l->pEmpty; }
inline bool IsSortMode(int mode) { return mode == KVLIBSZLIST_SORT_STR || mode == KVLIBSZLIST_SORT_CASE; }

// Bytes a new string of length len takes at the current string top. An empty
// string that would land on the shared NUL of pEmpty takes one byte more, so
// that it stays a real item and is not taken for a hole.
inline int64_t StrCost(PKVLIBSZLIST l, size_t len)
{
    return static_cast<int64_t>(len) + 1 + (len == 0 && l->pStrTop == static_cast<uint32_t>(l->cbAlloc) ? 1 : 0);
}

// Copies len bytes of s and a NUL below the string top; the caller has made room.
uint32_t PlaceString(PKVLIBSZLIST l, const char* s, size_t len);

// Copies s (len bytes) below the string top of *pp together with room for
// slots more item slots, doubling the block first while cbFree is short.
// The string's offset, or 0 with the code recorded (*pp then holds the last
// good block). cbFree is reduced by the whole cost.
uint32_t StoreString(PKVLIBSZLIST* pp, const char* s, size_t len, int64_t slots);

// Compares in a sort mode: -1, 0, 1, or -2 when collation fails.
int Compare(int mode, const char* a, const char* b);

// Sorts the items of l in mode (holes must be gone); false when collation
// fails, the order then being unchanged (0x8000 recorded).
bool SortItems(PKVLIBSZLIST l, int mode);

// Linear search in mode's comparison, holes skipped: index, -1 absent, -2 failure.
int LinearFind(PKVLIBSZLIST l, const char* sz, int mode);

}  // namespace kivo::core::szlist

// Binary search over the items in the list's sort mode: the index of an equal
// item, or the complement of the insertion point. *pFailed (when given) is set
// when a comparison failed.
int KVLIBISzListBinarySearch(PKVLIBSZLIST pList, const char* sz, bool* pFailed);
// Drops holes, moving the other items together in order.
void KVLIBISzListCompact(PKVLIBSZLIST pList);
