/*
 * Removes a key by turning its slot into a tombstone and returns the old value, whose bytes still
 * lie in the block.
 */
#include <cstring>

#include "internal.h"

extern "C" const char *KVLIBCSzHashRemoveKey(PKVLIBSZHASH pHash, const char *szKey)
{
    if (!pHash || !szKey)
        return nullptr;
    int i = kivo::core::szhash::Lookup(pHash, szKey, strlen(szKey));
    if (i < 0)
        return nullptr;
    pHash->slots[i].key = 0;  // the value stays set: a tombstone
    // cbStrFree stays as it is: removal gives no string bytes back.
    pHash->nItems--;
    return kivo::core::szhash::Str(pHash, pHash->slots[i].value);
}
