#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::core::szlist;

extern "C" void KVLIBCSzListSort(PKVLIBSZLIST pList, int flags)
{
    if (!pList)
        return;
    if (flags != KVLIBSZLIST_UNSORTED && !IsSortMode(flags)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return;
    }
    // A list already sorted only changes its label; callers that want the
    // other order mark it unsorted first.
    if (pList->sortMode == KVLIBSZLIST_UNSORTED && flags != KVLIBSZLIST_UNSORTED) {
        KVLIBISzListCompact(pList);
        if (!SortItems(pList, flags))
            return;  // left unsorted, and labelled so
    }
    pList->sortMode = flags;
}
