/*
 * Upper-cases NUL-terminated UTF-16 text into the caller's heap buffer, which is reallocated when
 * the result and its NUL do not fit.
 */
#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_string.h"
#include "kvlib_unicode.h"

extern "C" int KVLIBCUnicodeUTF16StrUpper(const UChar *pSrc, UChar **ppDst, int cchDst)
{
    if (!pSrc || !ppDst || !*ppDst || cchDst <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The caller's heap buffer grows in place; reallocf leaves NULL on failure.
    auto grow = [](void *ctx, int n) -> UChar * {
        // ctx is the caller's own ppDst, so a moved buffer, or NULL after a failure, is seen
        // there. pSrc must not lie in that buffer, as it is read again after growing.
        auto **pp = static_cast<UChar **>(ctx);
        *pp = static_cast<UChar *>(reallocf(*pp, sizeof(UChar) * static_cast<size_t>(n)));
        return *pp;
    };
    return kivo::core::unicode::UpperLoop(pSrc, -1, *ppDst, cchDst, grow, ppDst);
}
