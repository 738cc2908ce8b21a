/*
 * Counts the live slots and, when ppList is given, pushes their keys onto that list in slot order,
 * not in order of insertion.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCSzHashEnumKey(PKVLIBSZHASH pHash, PKVLIBSZLIST *ppList)
{
    if (!pHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    int n = 0;
    for (int i = 0; i < pHash->nBuckets; ++i) {
        if (!pHash->slots[i].key)
            continue;
        // Keys pushed before a failure are not taken back.
        if (ppList && KVLIBCSzListPush(ppList, kivo::core::szhash::Str(pHash, pHash->slots[i].key)) < 0)
            return -1;
        ++n;
    }
    return n;
}
