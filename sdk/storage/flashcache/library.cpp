/*
 * Looks up one library symbol through the shared handle, and logs a missing one at the caller's
 * file and line.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

namespace kivo::storage::flashcache {

void* Library::Raw(const char* szSymbol, const char* file, int line)
{
    void* sym = KIVOVirtualSpaceImplementSymGet(&handle_, SZF_FLASHCACHE_LIBRARY, szSymbol);
    if (!sym)
        KIVO_LOG_AT(LOG_ERR, file, line, "Failed to dlopen [%s] of [%s]", szSymbol, SZF_FLASHCACHE_LIBRARY);
    return sym;
}

}  // namespace kivo::storage::flashcache
