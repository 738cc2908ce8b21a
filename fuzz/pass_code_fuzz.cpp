// Re-encryption of any stored pass code: it succeeds exactly for Base64 that
// decodes whole into at most 768 bytes unscrambling to a text without NUL,
// gives the same bytes back, and leaves a text the encoder wrote unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "steps/pass/pass_steps.h"

namespace {

// The bytes the text decodes to, when it decodes whole.
bool Decode(const std::string& text, std::string& out)
{
    out.assign(text.size() + 1, '\0');
    int cb = static_cast<int>(out.size());
    const bool whole = KIVOEncodingBase64Decode(text.data(), static_cast<unsigned>(text.size()), out.data(), &cb) == 1;
    out.resize(static_cast<size_t>(cb));
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    bool ok = Decode(in, decoded) && decoded.size() <= 768;
    if (ok) {
        std::string plain(decoded.size() + 1, '\0');
        int cb = static_cast<int>(plain.size());
        ok = KIVOBufCrypt(decoded.data(), static_cast<int>(decoded.size()), plain.data(), &cb) == 0 &&
             std::memchr(plain.data(), '\0', decoded.size()) == nullptr;
    }
    char* out = nullptr;
    const int r = UpdateEncryptPassCode(in.data(), static_cast<int>(in.size()), &out);
    if ((r == 0) != ok)
        std::abort();
    if (r != 0)
        return 0;
    std::string again;
    const std::string text(out);
    if (!Decode(text, again) || again != decoded)
        std::abort();
    // The encoder's own text comes back as it is.
    char* twice = nullptr;
    if (UpdateEncryptPassCode(text.data(), static_cast<int>(text.size()), &twice) != 0 || text != twice)
        std::abort();
    return 0;
}
