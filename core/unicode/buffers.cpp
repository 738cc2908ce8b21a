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

IcuCase FindIcuCase()
{
    IcuCase c{KIVO_ICU(u_strFromUTF8), KIVO_ICU(u_strToUpper), KIVO_ICU(u_strToUTF8), KIVO_ICU(ucol_strcoll), nullptr};
    const char* locale = nullptr;
    if (KVLIBCUnicodeGetLocale(nullptr, &locale) == 1)
        c.locale = locale;
    return c;
}

int FromUtf8(const char* sz, UBuf& out)
{
    // Short names fit the inline room at once; a longer text is measured by
    // the first attempt and converted again.
    const auto fromUtf8 = Icu().fromUtf8;
    if (!fromUtf8) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    const int n = FillGrowing(
        out.data(), out.capacity(),
        [sz, fromUtf8](UChar* dst, int cap, UErrorCode* err) {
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
    const char* locale = Icu().locale;
    if (!locale) {
        const char* unchecked = nullptr;
        if (KVLIBCUnicodeGetLocale(nullptr, &unchecked) != 1)
            return -1;
        locale = unchecked;
    }
    const auto toUpper = Icu().toUpper;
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

int AsciiLength(const char* sz, int max)
{
    const IcuCase& icu = Icu();
    if (!icu.fromUtf8 || !icu.toUpper || !icu.toUtf8 || !icu.locale)
        return -1;
    for (int i = 0; i < max; ++i) {
        const auto c = static_cast<unsigned char>(sz[i]);
        if (!c)
            return i;
        if (c >= 0x80)
            return -1;
    }
    return -1;
}

int Utf8Upper16(const char* sz, UBuf& out)
{
    const int ascii = AsciiLength(sz, out.capacity());
    if (ascii >= 0) {
        UChar* d = out.data();
        for (int i = 0; i < ascii; ++i)
            d[i] = static_cast<UChar>(AsciiUpper(sz[i]));
        d[ascii] = 0;
        out.setLength(ascii);
        return ascii;
    }
    // Names are short: both steps fit the inline room at the first call.
    // Anything else (a long text, a refusal, no ICU) takes the general way.
    const IcuCase& icu = Icu();
    if (icu.fromUtf8 && icu.toUpper && icu.locale) {
        UChar u[128];
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = 0;
        icu.fromUtf8(u, 128, &n, sz, -1, &err);
        if (err == U_ZERO_ERROR) {
            const int32_t m = icu.toUpper(out.data(), out.capacity(), u, n, icu.locale, &err);
            if (err == U_ZERO_ERROR) {
                out.setLength(m);
                return m;
            }
        }
    }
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
