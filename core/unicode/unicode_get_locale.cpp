/*
 * Hands out the collation locale name and checks it against a fixed list; a pass is remembered, so
 * later calls skip the search unless pRecheck is set.
 */
#include <cstring>
#include <string_view>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace {
constexpr std::string_view kAllowed[] = {"",      "de_DE", "en_US", "es_ES",      "fr_FR",       "it_IT",
                                         "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE"};
bool g_checked = false;
}  // namespace

extern "C" int KVLIBCUnicodeGetLocale(const void *pRecheck, const char **ppszLocale)
{
    const char *locale = kivo::core::unicode::CollationLocale();
    // Set before the check, so the caller has a name even when the result is -1 and must test for
    // 1.
    if (ppszLocale)
        *ppszLocale = locale;
    if (g_checked && !pRecheck)
        return 1;
    g_checked = false;
    for (std::string_view allowed : kAllowed)
        if (allowed == locale) {
            g_checked = true;
            return 1;
        }
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return -1;
}
