/*
 * Turns the bool of MatchesPartition into a C result: 0 for a match, else -1.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int UPDTVerifyFile(const char* szSource, const char* szDevice, int64_t size, int64_t chunk)
{
    return updt::flash::MatchesPartition(szSource, szDevice, size, chunk, true, KIVO_LOG_SITE) ? 0 : -1;
}
