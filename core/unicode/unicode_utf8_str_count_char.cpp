#include <unicode/ustring.h>

#include "internal.h"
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
    return u_countChar32(u16.data(), n);
}
