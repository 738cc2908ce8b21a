/*
 * Allocates a zeroed result block of the initial size, so nItems starts at 0, and notes its
 * capacity in cbAlloc.
 */
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" PKVLIBMRESULT KVLIBCMResultAlloc(void)
{
    auto *p = static_cast<PKVLIBMRESULT>(std::calloc(1, KVLIB_MRESULT_INIT_SIZE));
    if (!p) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    p->cbAlloc = KVLIB_MRESULT_INIT_SIZE;
    return p;
}
