/*
 * Checks Base64 encoding and decoding at the edges of their buffers, and the one-line helpers that
 * return a shared buffer. The Encode and Decode wrappers prefill their output with 0x7f, so bytes
 * left untouched can be told from bytes written. Encode also checks the cleared tail and a guard
 * byte on every call. Failing calls are checked for their partial output as well as for their
 * result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kvlib_base64.h"
#include "kvlib_error.h"

namespace {

struct Decoded {
    int result;
    std::string bytes;
};

Decoded Decode(std::string_view text, int cap = 64)
{
    // At least one byte is allocated, so a capacity of 0 still comes with a real pointer and tests
    // the size and not a null buffer. cb goes in as the capacity and comes back as the number of
    // bytes decoded.
    std::vector<char> out(cap > 0 ? cap : 1, '\x7f');
    int cb = cap;
    int r = KIVOEncodingBase64Decode(text.data(), static_cast<unsigned>(text.size()), out.data(), &cb);
    return {r, std::string(out.data(), cb)};
}

std::string Encode(std::string_view in, uint64_t cbOut = 256, int stopAtNul = 0, int* result = nullptr)
{
    // The extra byte lies just past the size given to the encoder and has to keep its 0x7f.
    std::vector<char> out(cbOut + 1, '\x7f');
    int r = KIVOEncodingBase64Encode(in.data(), static_cast<unsigned>(in.size()), out.data(), cbOut, stopAtNul);
    if (result)
        *result = r;
    for (uint64_t i = std::strlen(out.data()); i < cbOut; ++i)
        EXPECT_EQ(out[i], 0) << "byte " << i << " after the text is not cleared";
    EXPECT_EQ(out[cbOut], '\x7f') << "wrote past cbOut";
    return out.data();
}

}  // namespace

TEST(Base64Encode, PublishedVectorsAndPadding)
{
    // The last case needs an explicit length because it starts with a NUL. Its bits split into 0,
    // 15, 63 and 62, which covers the two non-alphanumeric characters "/" and "+".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string_view("\0\xff\xfe", 3), "AP/+"},
    };
    for (auto [in, text] : cases) {
        int r = -1;
        EXPECT_EQ(Encode(in, 256, 0, &r), text);
        EXPECT_EQ(r, 1) << text;
    }
}

TEST(Base64Encode, OutputThatDoesNotFitIsAFailure)
{
    // "foobar" needs 8 characters and the terminator.
    int r = -1;
    EXPECT_EQ(Encode("foobar", 9, 0, &r), "Zm9vYmFy");
    EXPECT_EQ(r, 1);
    KVLIBCErrSet(0, nullptr, 0);
    // Of the 8 bytes one is kept for the terminator, and the remaining 7 hold a single group of
    // four.
    EXPECT_EQ(Encode("foobar", 8, 0, &r), "Zm9v");  // only whole groups, always terminated
    EXPECT_EQ(r, 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(Encode("f", 4, 0, &r), "");
    EXPECT_EQ(r, 0);
    char c = 'x';
    // With a size of 0 not even the terminator may be written, so c keeps its value.
    EXPECT_EQ(KIVOEncodingBase64Encode("", 0, &c, 0, 0), 0);  // no room for the terminator
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(KIVOEncodingBase64Encode(nullptr, 1, &c, 1, 0), 0);
    EXPECT_EQ(KIVOEncodingBase64Encode("a", 1, nullptr, 1, 0), 0);
}

TEST(Base64Encode, StopAtNulTestsOnlyTheFirstByteOfAGroup)
{
    int r = -1;
    // The NUL is the third byte of a group that began with "a", so it is encoded like any other:
    // 61 62 00 gives "YWIA".
    EXPECT_EQ(Encode(std::string_view("ab\0", 3), 256, 1, &r), "YWIA");  // NUL ends group 1
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Encode(std::string_view("abc\0", 4), 256, 1, &r), "YWJj");  // NUL begins group 2
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Encode(std::string_view("\0abc", 4), 256, 1, &r), "");
    EXPECT_EQ(r, 1);
    // A NUL stop is not a cut: the whole text up to it fits.
    EXPECT_EQ(Encode(std::string_view("abc\0zzzzzzzzz", 13), 5, 1, &r), "YWJj");
    EXPECT_EQ(r, 1);
}

TEST(Base64Decode, StopRules)
{
    // The bytes column also matters where the result is 0: what was decoded before the stop is
    // kept. "Zm9" has 18 bits, enough for "fo" with two left over.
    struct Case {
        std::string_view text;
        int cap;
        int result;
        std::string_view bytes;
    } cases[] = {
        {"Zm9v", 64, 1, "foo"},
        {"Zm8=", 64, 1, "fo"},
        {"Zg==", 64, 1, "f"},
        {"", 64, 1, ""},
        {"Zm9vYmFy", 64, 1, "foobar"},
        {"Zm9", 64, 0, "fo"},          // three characters, no padding
        {"Zm", 64, 0, "f"},            // two characters left
        {"Z", 64, 0, ""},              // one character left over
        {"Zm9vY", 64, 0, "foo"},
        {"Zg==Zm9v", 64, 0, "f"},      // padding before the last group
        {"Zm8=Zm9v", 64, 0, "fo"},
        {"Zg=x", 64, 0, "f"},          // "=" must be followed by "="
        {"Z=8=", 64, 0, ""},           // second character outside the alphabet
        {"Zm9v\nZm9v", 64, 0, "foo"},  // a line break stops where it stands
        {std::string_view("Zm\0v", 4), 64, 0, "f"},
        {"Zm9v-m9v", 64, 0, "foo"},    // URL alphabet is not standard Base64
        {"Zm9v", 2, 0, "fo"},          // full output
        {"Zm9vYmFy", 4, 0, "foob"},
        {"Zm9v", 0, 0, ""},
    };
    for (const auto& c : cases) {
        Decoded d = Decode(c.text, c.cap);
        EXPECT_EQ(d.result, c.result) << c.text;
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
    KVLIBCErrSet(0, nullptr, 0);
    // The two failures differ in their error: a full buffer is reported as too small, a character
    // outside the alphabet as a bad format.
    Decode("Zm9v", 2);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    Decode("Zm9v!", 64);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);

    int cb = 4;
    char out[4];
    EXPECT_EQ(KIVOEncodingBase64Decode(nullptr, 4, out, &cb), 0);
    EXPECT_EQ(KIVOEncodingBase64Decode("Zm9v", 4, nullptr, &cb), 0);
    EXPECT_EQ(KIVOEncodingBase64Decode("Zm9v", 4, out, nullptr), 0);
}

TEST(Base64, RoundTripsEveryLengthAndByte)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (size_t n : {0, 1, 2, 3, 4, 5, 255, 256, 257, 1000, 4097}) {
        std::string in(n, '\0');
        for (auto& ch : in)
            ch = static_cast<char>(rng());
        // Four characters for each group of three begun, plus the terminator: 4 bytes need 2
        // groups and so 9. The buffer is exact, which also tests the tightest size that must
        // succeed.
        std::vector<char> text(4 * ((n + 2) / 3) + 1);
        ASSERT_EQ(KIVOEncodingBase64Encode(in.data(), static_cast<unsigned>(n), text.data(), text.size(), 0), 1);
        ASSERT_EQ(std::strlen(text.data()), text.size() - 1);
        // The spare byte keeps the buffer from being empty when n is 0.
        std::vector<char> back(n + 1);
        int cb = static_cast<int>(back.size());
        ASSERT_EQ(KIVOEncodingBase64Decode(text.data(), static_cast<unsigned>(text.size() - 1), back.data(), &cb), 1)
            << n;
        ASSERT_EQ(std::string(back.data(), cb), in) << n;
    }
    // Every byte value in every position of a group.
    std::string all;
    for (int rep = 0; rep < 3; ++rep)
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>((b + rep) & 0xff));
    std::string text = Encode(all, 4096);
    EXPECT_EQ(Decode(text, 4096).bytes, all);
}

TEST(Base64OneLine, SharedBufferAndLimits)
{
    char* a = SzBase64EncodeOneLine("foo", 3);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "Zm9v");
    char* b = SzBase64EncodeOneLine("fo", 2);
    // Both calls return the same address, so a caller must copy a result before asking for the
    // next.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "Zm8=");  // the first result is overwritten

    // The length of 3 takes in the string's terminator, which falls inside the first group and is
    // encoded. With "abc" and 4 it begins a second group and ends the text.
    EXPECT_STREQ(SzBase64EncodeOneLineStr("ab", 3), "YWIA");
    EXPECT_STREQ(SzBase64EncodeOneLineStr("abc", 4), "YWJj");
    EXPECT_STREQ(SzBase64EncodeOneLineStr("abc", 3000), "YWJj");  // cb is an upper bound

    // 2301 bytes are the most whose 3068 characters fit the 3072-byte buffer.
    std::string big(2400, 'k');
    // 2301 bytes are 767 full groups, 3068 characters and a terminator.
    char* full = SzBase64EncodeOneLine(big.data(), 2301);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::strlen(full), 3068u);
    EXPECT_EQ(Decode(full, 4000).bytes, big.substr(0, 2301));
    // Longer input is refused rather than handed out cut.
    KVLIBCErrSet(0, nullptr, 0);
    // One byte more begins group 768, whose 3072 characters leave no room for the terminator.
    EXPECT_EQ(SzBase64EncodeOneLine(big.data(), 2302), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(SzBase64EncodeOneLineStr(big.c_str(), 2401), nullptr);
    EXPECT_EQ(SzBase64EncodeOneLine(nullptr, 1), nullptr);
    EXPECT_EQ(SzBase64EncodeOneLine("x", -1), nullptr);
}
