/*
 * Frees one record; its strings are arrays inside the same block.
 */
#include <cstdlib>

#include "kivo_fs.h"

extern "C" void FSInfoFree(PFS_INFO pFSInfo)
{
    std::free(pFSInfo);
}
