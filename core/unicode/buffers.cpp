#include <cstring>
#include <new>
#include <unicode/ustring.h>

#include "internal.h"
#include "kivo_cxx/icu.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace kivo::core::unicode {

bool UBuf::reserve(int n)
{
    if (n <= cap_)
        return true;
    std::unique_ptr<UChar[]> p(new (std::nothrow) UChar[n]);
    if (!p)
        return false;
    heap_ = std::move(p);
    cap_ = n;
    return true;
}

int FromUtf8(const char* sz, UBuf& out)
{
    // Short names fit the inline room at once; a longer text is measured by
    // the first attempt and converted again.
    static const auto fromUtf8 = KIVO_ICU(u_strFromUTF8);
    if (!fromUtf8) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    const int n = FillGrowing(
        out.data(), out.capacity(),
        [sz](UChar* dst, int cap, UErrorCode* err) {
            int32_t len = 0;
            fromUtf8(dst, cap, &len, sz, -1, err);
            return len;
        },
        [&out](int units) { return out.reserve(units) ? out.data() : nullptr; });
    if (n >= 0)
        out.setLength(n);
    return n;
}

int UpperLoop(const UChar* src, int len, UChar* dst, int cap, UChar* (*grow)(void* ctx, int n), void* ctx)
{
    // The locale never changes once checked; keep the checked name at hand.
    static const char* checked = nullptr;
    if (!checked) {
        const char* locale = nullptr;
        if (KVLIBCUnicodeGetLocale(nullptr, &locale) != 1)
            return -1;
        checked = locale;
    }
    const char* locale = checked;
    static const auto toUpper = KIVO_ICU(u_strToUpper);
    if (!toUpper) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    return FillGrowing(
        dst, cap,
        [=](UChar* d, int c, UErrorCode* err) { return toUpper(d, c, src, len, locale, err); },
        [=](int units) { return grow(ctx, units); });
}

int UpperU16(const UChar* src, int len, UBuf& out)
{
    // Twice the length covers nearly every text; the rare longer one is retried.
    if (!out.reserve(2 * len + 1)) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    auto grow = [](void* ctx, int n) -> UChar* {
        auto* b = static_cast<UBuf*>(ctx);
        return b->reserve(n) ? b->data() : nullptr;
    };
    int n = UpperLoop(src, len, out.data(), out.capacity(), grow, &out);
    if (n >= 0)
        out.setLength(n);
    return n;
}

int Utf8Upper16(const char* sz, UBuf& out)
{
    UBuf u16;
    int n = FromUtf8(sz, u16);
    if (n < 0)
        return -1;
    return UpperU16(u16.data(), n, out);
}

bool BadOutArgs(const char* szIn, const char* szOut, int cbOut)
{
    if (!szIn || cbOut < 0 || (!szOut && cbOut > 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return true;
    }
    return false;
}

int CopyOut(const char* data, int len, char* szOut, int cbOut)
{
    if (len < cbOut) {
        memcpy(szOut, data, static_cast<size_t>(len));
        szOut[len] = '\0';
    } else if (cbOut > 0) {
        szOut[0] = '\0';
    }
    return len;
}

const char* CollationLocale()
{
    // Nothing in the system changes it; ICU's root collation is used.
    static char locale[KVLIBUNICODE_LOCALE_MAX + 1] = "";
    return locale;
}

}  // namespace kivo::core::unicode
