/*
 * Opens the ICU collator for the checked locale on first use and gives the same pointer to later
 * callers, who must not close it.
 */
#include "kivo_cxx/icu.h"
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
    static const auto open = KIVO_ICU(ucol_open);
    UErrorCode err = U_ZERO_ERROR;
    UCollator *c = open ? open(locale, &err) : nullptr;
    if (U_FAILURE(err) || !c) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;
    }
    // Kept only on success, so a failed open is tried again by the next call, though the symbol
    // lookup is not repeated.
    collator = c;
    return collator;
}
