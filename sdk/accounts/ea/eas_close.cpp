/*
 * Frees a record with its names and gives up its lock, leaving the descriptor open for the caller.
 */
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEASClose(PKIVOEAS pEas)
{
    if (!pEas) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Runs to capacity rather than the entry count; unused slots hold null, which free ignores.
    for (int i = 0; i < pEas->capacity; ++i)
        std::free(pEas->pEntries[i].szName);
    std::free(pEas->pEntries);
    int r = 0;
    if (pEas->lockMode != KIVO_EAS_LOCK_NONE)
        r = KIVOEASLockSet(pEas, KIVO_EAS_LOCK_NONE);
    std::free(pEas);
    return r;
}
