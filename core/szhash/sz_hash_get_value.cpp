/*
 * Returns a pointer to the value inside the block, or null when the key is absent; a later rebuild
 * makes the pointer stale.
 */
#include <cstring>

#include "internal.h"

extern "C" const char *KVLIBCSzHashGetValue(PKVLIBSZHASH pHash, const char *szKey)
{
    if (!pHash || !szKey)
        return nullptr;
    int i = kivo::core::szhash::Lookup(pHash, szKey, strlen(szKey));
    return i < 0 ? nullptr : kivo::core::szhash::Str(pHash, pHash->slots[i].value);
}
