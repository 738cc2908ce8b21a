/*
 * Compares two UTF-8 texts without regard to case: both are upper-cased into UTF-16 and given to
 * the shared ICU collator. The order is -1, 0 or 1, while -2 means failure, so callers must test
 * for it before they use the sign.
 */
#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

using kivo::core::unicode::UBuf;

extern "C" int KVLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB)
{
    if (!szA || !szB) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -2;
    }
    UCollator *coll = KVLIBCUnicodeOpenCollator();
    if (!coll)
        return -2;
    UBuf a, b;
    int na = kivo::core::unicode::Utf8Upper16(szA, a);
    if (na < 0)
        return -2;
    int nb = kivo::core::unicode::Utf8Upper16(szB, b);
    if (nb < 0)
        return -2;
    // Found: the collator came from ICU.
    switch (kivo::core::unicode::Icu().strcoll(coll, a.data(), na, b.data(), nb)) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}
