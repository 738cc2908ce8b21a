#include <cstdint>
#include <unicode/ustring.h>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

using kivo::core::unicode::UBuf;

extern "C" int KVLIBCUnicodeUTF8StrUpper(const char *szIn, char *szOut, int cbOut)
{
    if (kivo::core::unicode::BadOutArgs(szIn, szOut, cbOut))
        return -1;
    if (!*szIn) {
        kivo::core::unicode::CopyOut("", 0, szOut, cbOut);
        return 0;
    }
    const int ascii = kivo::core::unicode::AsciiLength(szIn, INT32_MAX);
    if (ascii >= 0) {
        // Measured before anything is written: szOut may be szIn itself.
        if (ascii < cbOut) {
            for (int i = 0; i <= ascii; ++i)
                szOut[i] = kivo::core::unicode::AsciiUpper(szIn[i]);
        } else if (cbOut > 0) {
            szOut[0] = '\0';
        }
        return ascii;
    }
    UBuf upper;
    int n = kivo::core::unicode::Utf8Upper16(szIn, upper);
    if (n < 0)
        return -1;
    // Straight into the caller's buffer: a result without room for its NUL
    // leaves "" there, as the copy rule asks.
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    // Found: upper-casing loaded ICU.
    kivo::core::unicode::Icu().toUtf8(szOut, cbOut, &len, upper.data(), n, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) {
        if (cbOut > 0)
            szOut[0] = '\0';
        return len;
    }
    if (U_FAILURE(err)) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    return len;
}
