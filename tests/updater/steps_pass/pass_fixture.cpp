/*
 * Builds the password forms that the tests write into configuration files and expect back. A
 * password goes through RawForm, which scrambles it byte by byte, and then through Base64 to give
 * the stored form; PlainOf takes the way back. The searches for special passwords work by trying
 * candidates against RawForm, so they follow whatever the scrambler produces.
 */
#include "pass_fixture.h"

#include <gtest/gtest.h>

#include "kvlib_base64.h"
#include "kvlib_crypt.h"

namespace kivo::test {

const std::string& Canary()
{
    // Each byte scrambles on its own: a position whose raw byte a line cannot
    // carry takes the next letter instead.
    static const std::string canary = [] {
        std::string pass = "CanaryPass7Q";
        // Letters advance within 'A' to 'z' and wrap: 'C' becomes 'D', and 'z' gives 58 % 58 = 0,
        // so 'A'. Checking only the prefix up to i settles one position before the next.
        for (size_t i = 0; i < pass.size(); ++i)
            for (int tries = 0; tries < 26 && !LineSafe(RawForm(pass).substr(0, i + 1)); ++tries)
                pass[i] = static_cast<char>('A' + (pass[i] - 'A' + 1) % 58);
        EXPECT_TRUE(LineSafe(RawForm(pass))) << pass;
        return pass;
    }();
    return canary;
}

std::string PasswordWithNul()
{
    // Bytes that scramble to NUL at each position: the scrambler undoes itself.
    const std::string zeros = RawForm(std::string(64, '\0'));
    for (size_t i = 3; i < zeros.size(); i += 3) {
        const unsigned char c = static_cast<unsigned char>(zeros[i]);
        // The byte will stand inside a double-quoted value, so quotes, backslashes and unprintable
        // bytes are passed over.
        if (c > 0x20 && c < 0x7F && c != '"' && c != '\\') {
            std::string pass = "nul-pass-" + std::string(64, 'q');
            pass[i] = static_cast<char>(c);
            // Three more bytes follow the NUL, so a cut there loses data: i = 12 gives 16 bytes.
            return pass.substr(0, i + 4);
        }
    }
    ADD_FAILURE() << "no password with a NUL in its raw form";
    return "nul";
}

std::string RawForm(const std::string& pass)
{
    std::string out(pass.size() + 1, '\0');
    int cb = static_cast<int>(out.size());
    EXPECT_EQ(KIVOBufCrypt(pass.data(), static_cast<int>(pass.size()), out.data(), &cb), 0);
    out.resize(pass.size());
    return out;
}

std::string Base64(const std::string& bytes)
{
    std::string out(4 * (bytes.size() + 2) / 3 + 8, '\0');
    EXPECT_EQ(KIVOEncodingBase64Encode(bytes.data(), static_cast<unsigned>(bytes.size()), out.data(), out.size(), 0), 1);
    return out.c_str();
}

std::string StoredForm(const std::string& pass)
{
    return Base64(RawForm(pass));
}

std::string PlainOf(const std::string& stored)
{
    std::string out(stored.size() + 8, '\0');
    if (!KVLIBCryptSzDecrypt(stored.c_str(), out.data(), static_cast<int>(out.size())))
        return "<undecodable>";
    return out.c_str();
}

std::string FindPassword(const std::string& prefix, bool (*ok)(const std::string& raw))
{
    for (int i = 0; i < 100000; ++i) {
        const std::string pass = prefix + std::to_string(i);
        if (ok(RawForm(pass)))
            return pass;
    }
    ADD_FAILURE() << "no password found for " << prefix;
    return prefix;
}

bool LineSafe(const std::string& raw)
{
    // The explicit length keeps the NUL in the set.
    if (raw.empty() || raw.find_first_of(std::string("\n\r\0\"", 4)) != std::string::npos)
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    return !blank(raw.front()) && !blank(raw.back()) && raw.front() != '#' && raw.front() != ';' &&
           raw.front() != '[' && raw.find('=') == std::string::npos;
}

std::vector<std::string> CanaryForms()
{
    return {Canary(), StoredForm(Canary()), Base64(Canary())};
}

std::string NonCanonical(std::string stored)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Needs padding, so a byte count that is not a multiple of three. The encoder leaves the
    // dropped bits zero, so the next letter exists: 'Q' becomes 'R'.
    const size_t at = stored.find('=') - 1;
    stored[at] = alphabet[alphabet.find(stored[at]) + 1];
    return stored;
}

}  // namespace kivo::test
