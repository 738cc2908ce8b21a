/*
 * Checks the NT and LM password hashes against known values, at their length limits and on bad
 * input. The helpers return a hash as 32 hex digits, so that results compare and print as strings.
 * The fixture writes a code page setting before each test, because the LM hash needs one to turn
 * UTF-8 into single bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_smb.h"

namespace {

// Reads exactly 16 bytes, whatever the size of the buffer behind p.
std::string Hex(const unsigned char* p)
{
    std::string s;
    char b[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string Nt(const std::string& pw)
{
    unsigned char out[64];
    EXPECT_EQ(KIVOEncodingSmbMD4Hash(pw.c_str(), out, sizeof out), 0) << pw;
    return Hex(out);
}

std::string Lm(const std::string& pw)
{
    unsigned char out[64];
    EXPECT_EQ(KIVOEncodingSmbLMHash(pw.c_str(), out, sizeof out), 0) << pw;
    return Hex(out);
}

class SmbHash : public ::testing::Test {
protected:
    void SetUp() override { kivo::test::WriteFile("/etc/kivoinfo.conf", "codepage=\"enu\"\n"); }
};

}  // namespace

TEST_F(SmbHash, PublishedVectors)
{
    // "password" and "Password" share an LM hash but not an NT hash, as only LM folds case.
    const struct {
        const char* pw;
        const char* lm;
        const char* nt;
    } cases[] = {
        {"", "aad3b435b51404eeaad3b435b51404ee", "31d6cfe0d16ae931b73c59d7e0c089c0"},  // MD4 of no bytes
        {"password", "e50ad92fe673450930a80f8c0a5b027b", "88323d4fbf6258dd0f1e22eb939a2da0"},
        {"Password", "e50ad92fe673450930a80f8c0a5b027b", "a46ecfd7d3e5be03630ec990b6f5164d"},
        {"SecREt01", "ffb99a489e5a092e6c94ed0020378c6a", "cdfe2430207e0329cd75ea68cb2ba2b5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lm(c.pw), c.lm) << c.pw;
        EXPECT_EQ(Nt(c.pw), c.nt) << c.pw;
    }
}

TEST_F(SmbHash, NtHashUnitsAndLimits)
{
    // At most 127 UTF-16 units take part.
    const std::string a200(200, 'a');
    EXPECT_EQ(Nt(a200), Nt(a200.substr(0, 127)));
    // The 127th unit still counts, so the limit is not lower than that.
    EXPECT_NE(Nt(a200.substr(0, 127)), Nt(a200.substr(0, 126)));
    // Two- and three-byte characters are single units; "\xC3\xA9" is U+00E9.
    EXPECT_NE(Nt("caf\xC3\xA9"), Nt("cafe"));
    // The first 127 characters go to euro127 and the other 73 to euro200, which then gets the 127
    // put in front: 600 bytes against 381.
    std::string euro200, euro127;
    for (int i = 0; i < 200; ++i)
        (i < 127 ? euro127 : euro200) += "\xE2\x82\xAC";
    euro200 = euro127 + euro200;
    EXPECT_EQ(Nt(euro200), Nt(euro127));  // the limit counts units, not bytes

    unsigned char out[64];
    for (const char* bad : {"ab\xF0\x9F\x98\x80", "\x80", "a\xC3", "\xE2\x82"}) {  // 4-byte, stray, cut
        kivo::test::ClearSyslog();
        EXPECT_EQ(KIVOEncodingSmbMD4Hash(bad, out, sizeof out), -1);
    }
    // The log is cleared before each input, so both checks look at the message for the last one,
    // the cut "\xE2\x82".
    EXPECT_TRUE(kivo::test::SyslogContains("bad UTF-8 in password after character"));
    EXPECT_FALSE(kivo::test::SyslogContains("\xE2\x82"));  // the password is never logged
}

TEST_F(SmbHash, LmHashUsesFirstFourteenUpperCasedBytes)
{
    EXPECT_EQ(Lm("abcdefghijklmnop"), Lm("ABCDEFGHIJKLMN"));
    // The 14th byte still takes part, so the cut is not at 13.
    EXPECT_NE(Lm("ABCDEFGHIJKLM"), Lm("ABCDEFGHIJKLMN"));
    EXPECT_EQ(Lm("secret"), Lm("SECRET"));
    // U+00E9 upper-cases to U+00C9, one byte in the Western code page.
    EXPECT_EQ(Lm("caf\xC3\xA9"), Lm("CAF\xC3\x89"));
    EXPECT_NE(Lm("caf\xC3\xA9"), Lm("CAFE"));
}

TEST_F(SmbHash, BufferAndArgumentChecks)
{
    unsigned char out[16];
    // Both functions share these rules: 16 bytes are enough, with no room for a terminator, and 15
    // are refused.
    for (auto fn : {KIVOEncodingSmbLMHash, KIVOEncodingSmbMD4Hash}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(fn("x", out, 15), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(fn("x", out, 16), 0);
        EXPECT_EQ(fn(nullptr, out, 16), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        EXPECT_EQ(fn("x", nullptr, 16), -1);
    }
}

TEST_F(SmbHash, LmHashFailsWithoutCodePage)
{
    // An unknown code page has to stop the hash rather than fall back to a default, which could
    // give a different result for the same password.
    kivo::test::WriteFile("/etc/kivoinfo.conf", "codepage=\"nosuch\"\n");
    unsigned char out[16];
    EXPECT_EQ(KIVOEncodingSmbLMHash("x", out, sizeof out), -1);
}
