// UTF-8 text from outside (names, file names, settings) through upper-casing,
// collation, counting and every code-page converter. The first byte picks the
// converter and the output size; the rest is the text, split at the first
// 0x01 byte into the two sides of a comparison.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvlib_unicode.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

// The length query and a buffer with room must agree, and a buffer without
// room must be left holding "".
template <typename F>
void CheckCopyRule(F convert, bool textResult)
{
    const int n = convert(nullptr, 0);
    if (n < 0)
        return;
    std::vector<char> big(static_cast<size_t>(n) + 1, 'x');
    Check(convert(big.data(), n + 1) == n);
    Check(big[static_cast<size_t>(n)] == '\0');
    if (textResult)
        Check(strlen(big.data()) == static_cast<size_t>(n));
    if (n > 0) {
        std::vector<char> small(static_cast<size_t>(n), 'x');
        Check(convert(small.data(), n) == n);
        Check(small[0] == '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned pick = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();  // the operations take NUL-terminated text
    const size_t cut = text.find('\x01');
    const std::string a = text.substr(0, cut);
    const std::string b = cut == std::string::npos ? std::string() : text.substr(cut + 1);

    const int count = KVLIBCUnicodeUTF8StrCountChar(text.c_str());
    const int upper = KVLIBCUnicodeUTF8StrUpper(text.c_str(), nullptr, 0);
    Check((count < 0) == (upper < 0));  // both refuse exactly the text ICU rejects
    Check(count <= static_cast<int>(text.size()));
    CheckCopyRule([&](char* out, int cb) { return KVLIBCUnicodeUTF8StrUpper(text.c_str(), out, cb); }, true);

    const int index = static_cast<int>(pick % (KVLIBUNICODE_NUM_CONVERTORS + 2));
    // UTF-16 output holds NUL bytes, so only its length is compared.
    CheckCopyRule([&](char* out, int cb) { return KVLIBCUnicodeStrUTF8ToCP(index, text.c_str(), out, cb); },
                  index != KVLIBUNICODE_CP_UTF16);
    char odd[7];
    KVLIBCUnicodeStrUTF8ToCP(index, text.c_str(), odd, static_cast<int>(pick % sizeof odd));

    const int ab = KVLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str());
    const int ba = KVLIBCUnicodeUTF8StrCaseCmp(b.c_str(), a.c_str());
    Check(ab >= -2 && ab <= 1);
    if (ab != -2 && ba != -2)
        Check(ab == -ba);  // the comparison is antisymmetric
    if (ab != -2)
        Check(KVLIBCUnicodeUTF8StrCaseCmp(a.c_str(), a.c_str()) == 0);
    return 0;
}
