/*
 * A null section makes the shared reader take pairs from the whole file, whatever section they
 * stand in.
 */
#include "internal.h"

extern "C" int KVLIBCFileGetPair(const char *szFile, PKVLIBSZHASH *ppHash)
{
    return kivo::core::file::ReadPairs(szFile, nullptr, ppHash);
}
