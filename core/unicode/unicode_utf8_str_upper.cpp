#include <memory>
#include <new>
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
    UBuf upper;
    int n = kivo::core::unicode::Utf8Upper16(szIn, upper);
    if (n < 0)
        return -1;
    // One UTF-16 unit never needs more than three UTF-8 bytes.
    char small[256];
    std::unique_ptr<char[]> big;
    char *buf = small;
    int cap = static_cast<int>(sizeof small);
    if (3 * n + 1 > cap) {
        cap = 3 * n + 1;
        big.reset(new (std::nothrow) char[cap]);
        if (!big) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        buf = big.get();
    }
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(buf, cap, &len, upper.data(), n, &err);
    if (U_FAILURE(err)) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    return kivo::core::unicode::CopyOut(buf, len, szOut, cbOut);
}
