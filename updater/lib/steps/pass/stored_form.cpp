// Recognising and converting the stored forms of a password.
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "kvlib_error.h"

namespace kivo::updt::pass {

Secret::~Secret()
{
    if (!bytes_.empty())
        explicit_bzero(bytes_.data(), bytes_.size());
}

bool IsText(std::string_view bytes)
{
    if (bytes.empty())
        return false;
    // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 text, pass; as
    // negative chars they would fall below 0x20.
    for (unsigned char c : bytes)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool DecodeAll(std::string_view text, Secret& out, int& cb)
{
    // cb carries the buffer's capacity in and the decoded length out.
    cb = static_cast<int>(out.size());
    return KIVOEncodingBase64Decode(text.data(), static_cast<unsigned>(text.size()), out.data(), &cb) == 1;
}

bool IsBase64(std::string_view text)
{
    // The extra byte keeps the buffer from being empty when the text is.
    Secret decoded(text.size() + 1);
    int cb = 0;
    return DecodeAll(text, decoded, cb);
}

bool IsStoredForm(std::string_view value)
{
    // Padded Base64 comes in groups of four characters, so other lengths are refused before
    // decoding.
    if (value.empty() || value.size() % 4 != 0)
        return false;
    Secret decoded(value.size());
    int cb = 0;
    if (!DecodeAll(value, decoded, cb))
        return false;
    Secret plain(static_cast<size_t>(cb) + 1);
    int cbPlain = static_cast<int>(plain.size());
    if (KIVOBufCrypt(decoded.data(), cb, plain.data(), &cbPlain) != 0)
        return false;
    return IsText(std::string_view(plain.data(), static_cast<size_t>(cb)));
}

bool RawToCurrent(std::string_view raw, std::string& current, const char** szStage)
{
    const int n = static_cast<int>(raw.size());
    // Unscrambling keeps the length; the extra byte stays free for the NUL that the string-based
    // encryption below needs.
    Secret plain(raw.size() + 1);
    int cb = static_cast<int>(plain.size());
    *szStage = "decrypt";
    if (KIVOBufCrypt(raw.data(), n, plain.data(), &cb) != 0)
        return false;
    // Only a text was stored this way; anything else is no old password
    // (and would come back changed on every walk).
    if (!IsText(std::string_view(plain.data(), raw.size()))) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    *szStage = "encrypt";
    // Base64 takes 4 characters for every 3 bytes begun, plus a NUL: 10 raw bytes give (11 + 2) /
    // 3 * 4 + 1 = 17.
    Secret out(((raw.size() + 1) + 2) / 3 * 4 + 1);
    if (!KVLIBCryptSzEncrypt(plain.data(), out.data(), static_cast<int>(out.size())))
        return false;
    current.assign(out.data());
    return true;
}

bool ReEncryptBase64(std::string_view stored, char* szOut, int cbOut)
{
    Secret decoded(stored.size() + 1);
    int cb = 0;
    if (!DecodeAll(stored, decoded, cb)) {
        // ReEncryptStored picks its log message by this code, so a decoding failure must set it.
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    Secret plain(static_cast<size_t>(cb) + 1);
    int cbPlain = static_cast<int>(plain.size());
    if (KIVOBufCrypt(decoded.data(), cb, plain.data(), &cbPlain) != 0)
        return false;
    // Looser than RawToCurrent: other control bytes pass, but a NUL would end the string early and
    // lose the rest of the password.
    if (std::memchr(plain.data(), '\0', static_cast<size_t>(cb))) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return false;
    }
    return KVLIBCryptSzEncrypt(plain.data(), szOut, cbOut) != nullptr;
}

}  // namespace kivo::updt::pass
