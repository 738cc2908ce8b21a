/*
 * Finds sz by byte comparison in a list that is unsorted or sorted in KVLIBSZLIST_SORT_STR mode.
 */
#include "find.h"

extern "C" int KVLIBCSzListFind(PKVLIBSZLIST pList, const char *sz)
{
    return kivo::core::szlist::FindIn(pList, sz, KVLIBSZLIST_SORT_STR);
}
