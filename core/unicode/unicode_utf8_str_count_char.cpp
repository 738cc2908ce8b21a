/*
 * Counts the code points of a UTF-8 text by converting it to UTF-16 first; a character outside the
 * basic plane takes four bytes and two units but counts as one.
 */
#include <unicode/ustring.h>

#include "internal.h"
#include "kivo_cxx/icu.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

extern "C" int KVLIBCUnicodeUTF8StrCountChar(const char *sz)
{
    if (!sz) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::core::unicode::UBuf u16;
    int n = kivo::core::unicode::FromUtf8(sz, u16);
    if (n < 0)
        return -1;
    static const auto countChar32 = KIVO_ICU(u_countChar32);  // found: the conversion loaded ICU
    return countChar32(u16.data(), n);
}
