/*
 * Creates a hash with the first bucket count, raising a cbStr below KVLIBSZHASH_MIN_STR to that
 * minimum.
 */
#include "kvlib_szhash.h"

extern "C" PKVLIBSZHASH KVLIBCSzHashAlloc(int cbStr)
{
    return KVLIBCSzHashAllocator(KVLIBSZHASH_FIRST_BUCKETS, cbStr < KVLIBSZHASH_MIN_STR ? KVLIBSZHASH_MIN_STR : cbStr);
}
