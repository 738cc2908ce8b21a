/*
 * Converts UTF-8 text to the code page of a converter index, by way of UTF-16 and a temporary
 * buffer. The caller gets the whole result or an empty string, and its length in bytes either way,
 * so a call with cbOut 0 measures.
 */
#include <cstring>
#include <memory>
#include <new>

#include "internal.h"
#include "kivo_cxx/icu.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

extern "C" int KVLIBCUnicodeStrUTF8ToCP(int cpIndex, const char *szUtf8, char *szOut, int cbOut)
{
    if (kivo::core::unicode::BadOutArgs(szUtf8, szOut, cbOut))
        return -1;
    // UTF-8 output needs no converter: the bytes are copied as they are, without a check of their
    // encoding.
    if (cpIndex == KVLIBUNICODE_CP_UTF8) {
        size_t n = strlen(szUtf8);
        if (n > INT32_MAX) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        return kivo::core::unicode::CopyOut(szUtf8, static_cast<int>(n), szOut, cbOut);
    }
    // A negative index becomes a huge unsigned one, which the range check there refuses.
    UConverter *cnv = KVLIBCUnicodeOpenConvertor(static_cast<unsigned int>(cpIndex));
    if (!cnv)
        return -1;
    kivo::core::unicode::UBuf u16;
    int n = kivo::core::unicode::FromUtf8(szUtf8, u16);
    if (n < 0)
        return -1;
    // The converter came from ICU, so ICU is loaded and these are found.
    static const auto maxCharSize = KIVO_ICU(ucnv_getMaxCharSize);
    static const auto fromUChars = KIVO_ICU(ucnv_fromUChars);
    if (!maxCharSize || !fromUChars) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    // The converter's largest byte count per UTF-16 unit, times the units, plus the NUL: 2 bytes
    // and 10 units give 21. The product is taken in 64 bits so that the limit below can be tested
    // without overflow.
    int64_t cap = static_cast<int64_t>(maxCharSize(cnv)) * n + 1;
    if (cap > INT32_MAX) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
    if (!buf) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = fromUChars(cnv, buf.get(), static_cast<int32_t>(cap), u16.data(), n, &err);
    if (U_FAILURE(err)) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    return kivo::core::unicode::CopyOut(buf.get(), len, szOut, cbOut);
}
