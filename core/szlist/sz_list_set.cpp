#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

using namespace kivo::core::szlist;

extern "C" int KVLIBCSzListSet(PKVLIBSZLIST *ppList, int idx, const char *sz)
{
    if (!ppList || !*ppList || !sz || idx < 0 || idx >= (*ppList)->nItem) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int mode = (*ppList)->sortMode;
    // A text the collator cannot take would be left out of order by the re-sort.
    if (mode == KVLIBSZLIST_SORT_CASE && KVLIBCUnicodeUTF8StrCaseCmp(sz, "") == -2)
        return -1;
    const size_t len = strlen(sz);
    // A hole has no bytes of its own: writing over it would write pEmpty.
    if (!IsHole(*ppList, idx) && len <= strlen(Item(*ppList, idx))) {
        memmove(Item(*ppList, idx), sz, len + 1);  // sz may be a part of this very item
    } else {
        const uint32_t off = StoreString(ppList, sz, len, 0);
        if (!off)
            return -1;
        (*ppList)->item[idx] = off;
    }
    if (!IsSortMode(mode))
        return idx;
    if (!SortItems(*ppList, mode))
        return -1;
    return mode == KVLIBSZLIST_SORT_STR ? KVLIBCSzListFind(*ppList, sz) : KVLIBCSzListCaseFind(*ppList, sz);
}
