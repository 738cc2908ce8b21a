/*
 * Empties the hash in place and keeps its block. Only the key of a slot is cleared, so a used slot
 * becomes a tombstone.
 */
#include "internal.h"

extern "C" void KVLIBCSzHashRemoveAll(PKVLIBSZHASH pHash)
{
    if (!pHash)
        return;
    for (int i = 0; i < pHash->nBuckets; ++i)
        pHash->slots[i].key = 0;
    pHash->nItems = 0;
    pHash->cbStrFree = pHash->cbStr;
    pHash->pNextStr = kivo::core::szhash::AreaStart(pHash->nBuckets);
}
