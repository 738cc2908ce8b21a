/*
 * Releases a result with one free, as its item errors lie in the same block.
 */
#include <cstdlib>

#include "internal.h"

extern "C" void KVLIBCMResultFree(PKVLIBMRESULT pMResult)
{
    std::free(pMResult);
}
