/*
 * Sizes a result for nItems entries and sets each core error to value, growing the block through
 * KVLIBCMResultExpand when it is too small. The block may move, or be freed on failure, so the
 * caller must go on with the returned pointer alone.
 */
#include <climits>
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" PKVLIBMRESULT KVLIBCMResultInit(PKVLIBMRESULT pMResult, unsigned int nItems, int value)
{
    using namespace kivo::core::mresult;
    if (!KVLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult"))
        return nullptr;
    // Computed wide: 4 x nItems + 16 wraps in 32 bits for huge counts, and
    // nItems must stay a valid int count.
    const unsigned long long need = 4ull * nItems + kFixedBytes;
    // The margin of 8 covers the rounding in KVLIBCMResultExpand, which adds 1 to 8 bytes: ten
    // items need 56 and get 64.
    if (nItems > static_cast<unsigned>(INT_MAX) || need > UINT_MAX - 8) {
        std::free(pMResult);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    if (pMResult->cbAlloc < need) {
        pMResult = KVLIBCMResultExpand(pMResult, static_cast<unsigned int>(need));
        if (!pMResult)
            return nullptr;
    }
    pMResult->pluginError = 0;
    pMResult->nItems = static_cast<int>(nItems);
    for (unsigned i = 0; i < nItems; ++i)
        pMResult->coreError[i] = value;
    return pMResult;
}
