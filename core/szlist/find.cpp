/*
 * Searches by binary or linear search, depending on whether the list is already sorted in the
 * requested mode, and turns an absent item and a failed comparison alike into -1.
 */
#include "find.h"

#include "kvlib_error.h"

namespace kivo::core::szlist {

int FindIn(PKVLIBSZLIST l, const char* sz, int mode)
{
    if (!l || !sz || (l->sortMode != mode && l->sortMode != KVLIBSZLIST_UNSORTED)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int r = l->sortMode == mode ? KVLIBISzListBinarySearch(l, sz, nullptr) : LinearFind(l, sz, mode);
    return r < 0 ? -1 : r;
}

}  // namespace kivo::core::szlist
