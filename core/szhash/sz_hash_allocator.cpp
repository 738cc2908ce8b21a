/*
 * Builds an empty hash as one zeroed block that holds the header, the slots and the string area in
 * that order, so a single free releases it.
 */
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" PKVLIBSZHASH KVLIBCSzHashAllocator(int nBuckets, int cbStr)
{
    if (nBuckets <= 0 || cbStr < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    // Summed in 64 bits, since a large nBuckets times the slot size could overflow 32 bits before
    // the limit is tested.
    const int64_t size = static_cast<int64_t>(kivo::core::szhash::AreaStart(0)) +
                         static_cast<int64_t>(KVLIBSZHASH_SLOT_SIZE) * nBuckets + cbStr;
    if (size > INT32_MAX) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    auto* h = static_cast<PKVLIBSZHASH>(calloc(1, static_cast<size_t>(size)));
    if (!h) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    h->cbStr = cbStr;
    h->cbStrFree = cbStr;
    h->nBuckets = nBuckets;
    h->nItems = 0;
    h->pNextStr = kivo::core::szhash::AreaStart(nBuckets);
    return h;
}
