/*
 * Grows the entry table of a record by n slots, or by 5 when n is 0, leaving the old table in
 * place if memory runs out.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEASAllocEntry(PKIVOEAS pEas, int n)
{
    if (!pEas || n < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (n == 0)
        n = 5;
    const size_t slots = static_cast<size_t>(pEas->capacity) + static_cast<size_t>(n);
    auto *p = static_cast<PKIVOEASENTRY>(std::realloc(pEas->pEntries, slots * sizeof(KIVOEASENTRY)));
    if (!p) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // realloc leaves the added slots undefined, while KIVOEASClose frees the name of every slot up
    // to capacity, so they must start as null.
    std::memset(p + pEas->capacity, 0, static_cast<size_t>(n) * sizeof(KIVOEASENTRY));
    pEas->pEntries = p;
    pEas->capacity = static_cast<int>(slots);
    return 0;
}
