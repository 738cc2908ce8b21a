#include "kvlib_error.h"
#include "kvlib_unicode.h"

extern "C" UCollator *KVLIBCUnicodeOpenCollator(void)
{
    // Opened once and kept: callers compare in tight loops (sorted lists).
    static UCollator *collator = nullptr;
    if (collator)
        return collator;
    const char *locale = nullptr;
    if (KVLIBCUnicodeGetLocale(nullptr, &locale) != 1)
        return nullptr;
    UErrorCode err = U_ZERO_ERROR;
    UCollator *c = ucol_open(locale, &err);
    if (U_FAILURE(err) || !c) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    collator = c;
    return collator;
}
