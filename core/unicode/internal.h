#pragma once
// Shared by the Unicode operations: UTF-16 buffers that stay on the stack for
// the short names the system handles, and the copy rule of the UTF-8 results.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "kvlib_error.h"

namespace kivo::core::unicode {

// A UChar buffer with inline room for short texts; grows on the heap.
class UBuf {
public:
    UChar* data() { return heap_ ? heap_.get() : inline_; }
    const UChar* data() const { return heap_ ? heap_.get() : inline_; }
    int capacity() const { return cap_; }
    int length() const { return len_; }
    void setLength(int n) { len_ = n; }
    // Makes room for n units (contents not kept); false when allocation fails.
    bool reserve(int n);

private:
    static constexpr int kInline = 128;
    UChar inline_[kInline];
    std::unique_ptr<UChar[]> heap_;
    int cap_ = kInline;
    int len_ = 0;
};

// ICU's fill-or-measure calls, grown until the result fits: fill(dst, cap,
// &err) writes at most cap units and returns the length the whole result
// needs; when it and its NUL do not fit, grow(n) gives room for n units (NULL
// when out of memory) and the call is made again. The length, or -1 with
// 0x0200 (no memory) or 0x8000 (ICU refused the text) recorded.
template <typename T, typename Fill, typename Grow>
int FillGrowing(T* dst, int cap, Fill&& fill, Grow&& grow)
{
    for (;;) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = fill(dst, cap, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) {
            if (n >= INT32_MAX - 1 || !(dst = grow(n + 1))) {
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return -1;
            }
            cap = n + 1;
            continue;
        }
        if (U_FAILURE(err)) {
            KVLIBC_ERR_SET(ERR_CONVERSION);
            return -1;
        }
        return n;
    }
}

// The upper-casing loop over u_strToUpper in the collation locale: grow(n)
// gives a buffer of n units (or NULL when out of memory) when the result does
// not fit with its NUL. The length, or -1 with the code recorded.
int UpperLoop(const UChar* src, int len, UChar* dst, int cap, UChar* (*grow)(void* ctx, int n), void* ctx);

// The ICU entry points the upper-casing and comparison call on every name,
// found once (NULL members when ICU cannot be loaded), and the checked
// collation locale (NULL when it did not pass its check).
struct IcuCase {
    decltype(&::u_strFromUTF8) fromUtf8;
    decltype(&::u_strToUpper) toUpper;
    decltype(&::u_strToUTF8) toUtf8;
    decltype(&::ucol_strcoll) strcoll;
    const char* locale;
};
IcuCase FindIcuCase();
inline const IcuCase& Icu()
{
    static const IcuCase icu = FindIcuCase();
    return icu;
}

// UTF-8 to UTF-16; -1 with 0x8000 for text ICU rejects, 0x0200 when out of memory.
int FromUtf8(const char* sz, UBuf& out);
// Upper-cases src in the collation locale into out; -1 on failure (code recorded).
int UpperU16(const UChar* src, int len, UBuf& out);
// UTF-8 text upper-cased into out, the shared first half of upper-casing and comparison.
int Utf8Upper16(const char* sz, UBuf& out);
// The length of sz when it is ASCII only and shorter than max, else -1. No
// locale the system allows upper-cases an ASCII letter other than to its
// capital (only Turkish and Azeri do), so such text needs no ICU call; the
// checked locale and ICU's entry points must still be there, so that a device
// without ICU fails alike for every text.
int AsciiLength(const char* sz, int max);
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Checks the (szIn, szOut, cbOut) triple of the operations with the copy rule.
bool BadOutArgs(const char* szIn, const char* szOut, int cbOut);
// The copy rule: the result goes to szOut only when its length is below cbOut,
// else szOut gets "" (when it has room at all). Returns len.
int CopyOut(const char* data, int len, char* szOut, int cbOut);

// The process-wide collation locale name ("" is the root collation).
const char* CollationLocale();

}  // namespace kivo::core::unicode
