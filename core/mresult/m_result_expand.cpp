#include <climits>
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" PKVLIBMRESULT KVLIBCMResultExpand(PKVLIBMRESULT pMResult, unsigned int cb)
{
    if (!KVLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult"))
        return nullptr;
    // The new size must still fit cbAlloc; a size that wraps is no block at all.
    const unsigned long long size = (static_cast<unsigned long long>(cb) & ~7ull) + 8;
    if (size > UINT_MAX) {
        std::free(pMResult);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    auto *p = static_cast<PKVLIBMRESULT>(reallocf(pMResult, static_cast<size_t>(size)));
    if (!p) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    p->cbAlloc = static_cast<unsigned int>(size);
    return p;
}
