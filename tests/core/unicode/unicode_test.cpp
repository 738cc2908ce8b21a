/*
 * Checks the upper-casing, the case-blind comparison, the code point count, the code page
 * conversion and the language lookup of the KVLIBC Unicode calls. Expected results are either
 * written out as bytes or worked out by calling ICU directly. A refused call returns a negative or
 * null value and leaves a code for KVLIBCErrGet; that code is shared by the calls, so tests reset
 * it with ClearErr before the step whose error they read. Converters and the collator are kept
 * between calls, which shows as the same pointer coming back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace {
// Puts the error back to 0, so that a code read later can only come from calls made since.
void ClearErr() { KVLIBCErrSet(0, nullptr, 0); }

// Texts ICU refuses as UTF-8.
const char* const kBadUtf8[] = {"\xff", "ab\xc3", "\xc0\xaf", "\xed\xa0\x80", "x\x80y"};
}  // namespace

// The return value is the result's length in bytes without the terminator. It is the same for a
// null buffer of size 0, which makes that call a length query.
TEST(UnicodeUpper, Cases)
{
    // Literals break off after \x9f because a hex escape swallows every hex digit that follows,
    // and the letter e is one.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"stra\xc3\x9f" "e", "STRASSE"},   // the sharp s becomes two letters
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},
        {"MiXed 42", "MIXED 42"},
        {"\xcf\x83\xce\xbf\xcf\x86", "\xce\xa3\xce\x9f\xce\xa6"},  // Greek
        {"", ""},
    };
    for (auto c : cases) {
        char out[64];
        EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(c.in, out, sizeof out), static_cast<int>(strlen(c.out))) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
        EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(c.in, nullptr, 0), static_cast<int>(strlen(c.out)));
    }
}

// Sizes 7 and 8 lie on both sides of the limit, as seven letters need eight bytes with the
// terminator. A short buffer gets no partial text, and the return is still the full length, so a
// caller detects the case by a return that is not below its buffer size.
TEST(UnicodeUpper, ResultMustBeShorterThanTheBuffer)
{
    const char* in = "stra\xc3\x9f" "e";  // 7 bytes, 7 upper-cased
    char out[16];
    // The fill makes sure that the terminator checked below was written by the call.
    memset(out, 'x', sizeof out);
    ClearErr();
    EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(in, out, 7), 7);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(KVLIBCErrGet(), 0);  // not an error: callers compare the length
    EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(in, out, 8), 7);
    EXPECT_STREQ(out, "STRASSE");
}

// In UTF-16 the first text doubles, from 400 units to 800, although its UTF-8 length stays 800
// bytes. A work buffer measured by the units of the input would be too small for the result.
TEST(UnicodeUpper, LongTextsLeaveTheShortBuffers)
{
    std::string in, expect;
    for (int i = 0; i < 400; ++i) {
        in += "\xc3\x9f";  // 800 bytes
        expect += "SS";
    }
    std::string out(2000, '\0');
    EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(in.c_str(), out.data(), static_cast<int>(out.size())), 800);
    EXPECT_EQ(std::string(out.c_str()), expect);
    // Here the ratio turns round: 200 UTF-16 units need 600 bytes of UTF-8, three for each unit.
    std::string cjk;
    for (int i = 0; i < 200; ++i)
        cjk += "\xe6\x97\xa5";  // three bytes each, unchanged
    EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(cjk.c_str(), out.data(), static_cast<int>(out.size())), 600);
    EXPECT_EQ(std::string(out.c_str()), cjk);
}

// Both kinds of failure return -1 and differ only in the error code: ERR_CONVERSION for text that
// is not UTF-8, ERR_BAD_PARAMETERS for arguments that make no sense.
TEST(UnicodeUpper, Failures)
{
    char out[16];
    for (const char* bad : kBadUtf8) {
        ClearErr();
        EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(bad, out, sizeof out), -1) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    }
    // A null buffer is refused here because its size is 4; with size 0 it would be the length
    // query.
    struct {
        const char* in;
        char* out;
        int cb;
    } args[] = {{nullptr, out, 16}, {"a", out, -1}, {"a", nullptr, 4}};
    for (auto a : args) {
        ClearErr();
        EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(a.in, a.out, a.cb), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
}

// ASCII text takes a way of its own past ICU; ICU's own answer is the measure.
std::string IcuUpper(const std::string& in)
{
    // Each buffer holds 512 units or bytes, which bounds the texts this helper can take; the
    // longest one passed below has 300 letters. ICU calls do nothing once err holds a failure, so
    // the single check at the end covers all three steps.
    UChar u[512], up[512];
    char out[512];
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0, m = 0, len = 0;
    u_strFromUTF8(u, 512, &n, in.c_str(), -1, &err);
    m = u_strToUpper(up, 512, u, n, "", &err);
    u_strToUTF8(out, sizeof out, &len, up, m, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    return std::string(out, static_cast<size_t>(len));
}

TEST(UnicodeUpper, AsciiAgreesWithIcu)
{
    // Holds the characters 1 to 127; 0 is left out because it would end the C string.
    std::string every;
    for (int c = 1; c < 0x80; ++c)
        every += static_cast<char>(c);
    // The last text begins as ASCII and stops being so in the middle, so a path for ASCII alone
    // cannot finish it.
    const std::string texts[] = {every, "abc", "Z", "file_09-x.txt", std::string(300, 'q'), "mixed \xc3\xa9 tail"};
    for (const std::string& t : texts) {
        std::string out(1024, 'x');
        const std::string want = IcuUpper(t);
        EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(t.c_str(), out.data(), 1024), static_cast<int>(want.size()));
        EXPECT_EQ(std::string(out.c_str()), want);
        // In place, and one byte short of the terminator.
        std::string same = t;
        // Source and destination are the same memory. It fits because upper-casing keeps the byte
        // length of each of these texts, so size plus one is exactly the text and its terminator.
        EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(same.c_str(), same.data(), static_cast<int>(same.size()) + 1),
                  static_cast<int>(want.size()));
        EXPECT_EQ(same, want);
        // The string is longer than the size passed, so the call is judged by the size it was told
        // and not by the memory behind it.
        std::string shortOut(t.size() + 4, 'x');
        EXPECT_EQ(KVLIBCUnicodeUTF8StrUpper(t.c_str(), shortOut.data(), static_cast<int>(want.size())),
                  static_cast<int>(want.size()));
        EXPECT_STREQ(shortOut.c_str(), "");
    }
    // Comparison: the collation of ICU's upper-cased texts, ASCII or not.
    UErrorCode err = U_ZERO_ERROR;
    // This collator is opened apart from the one that KVLIBCUnicodeOpenCollator keeps, so the test
    // closes it itself.
    UCollator* coll = ucol_open("", &err);
    ASSERT_TRUE(U_SUCCESS(err));
    const std::string words[] = {"a", "B", "_x", "-x", "x-", "10", "9", "a b", "ab", "AB", "~", "\xc3\xa9", "e", ""};
    // Pairs all 14 words with each other, 196 comparisons, so that both orders of a pair and each
    // word against itself are covered.
    for (const std::string& a : words)
        for (const std::string& b : words) {
            UChar ua[64], ub[64];
            UErrorCode e = U_ZERO_ERROR;
            int32_t na = 0, nb = 0;
            const std::string ia = IcuUpper(a), ib = IcuUpper(b);
            u_strFromUTF8(ua, 64, &na, ia.c_str(), -1, &e);
            u_strFromUTF8(ub, 64, &nb, ib.c_str(), -1, &e);
            // ICU's results for less, equal and greater are -1, 0 and 1, so they can be compared
            // with the return value directly.
            const int want = ucol_strcoll(coll, ua, na, ub, nb);
            EXPECT_EQ(KVLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str()), want) << a << " / " << b;
        }
    ucol_close(coll);
}

// The buffer is passed by address because the call may replace it with a larger one. It therefore
// has to come from malloc, and the caller frees whatever pointer it holds afterwards. Here room
// for 2 units grows to hold 7 letters and the terminator.
TEST(UnicodeUpper16, GrowsTheHeapBuffer)
{
    UChar src[16];
    UErrorCode in = U_ZERO_ERROR;
    // The text takes 6 of the 16 units, so ICU also writes a terminator, which the upper-casing
    // call needs as it is given no source length.
    u_strFromUTF8(src, 16, nullptr, "stra\xc3\x9f" "e", -1, &in);
    ASSERT_TRUE(U_SUCCESS(in));
    UChar* dst = static_cast<UChar*>(malloc(2 * sizeof(UChar)));
    int n = KVLIBCUnicodeUTF16StrUpper(src, &dst, 2);
    ASSERT_EQ(n, 7);
    char back[16];
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8(back, sizeof back, nullptr, dst, n, &err);
    EXPECT_STREQ(back, "STRASSE");
    EXPECT_EQ(dst[7], 0);  // terminated
    // Exactly the result's length is one unit too few for the terminator.
    UChar* exact = static_cast<UChar*>(malloc(7 * sizeof(UChar)));
    EXPECT_EQ(KVLIBCUnicodeUTF16StrUpper(src, &exact, 7), 7);
    // Index 7 lies inside the allocation only because the call enlarged the 7 units it was given.
    EXPECT_EQ(exact[7], 0);
    free(exact);
    ClearErr();
    // A size of 0, a null source and a null buffer are refused. dst still belongs to the test
    // after these calls and is freed below.
    EXPECT_EQ(KVLIBCUnicodeUTF16StrUpper(src, &dst, 0), -1);
    EXPECT_EQ(KVLIBCUnicodeUTF16StrUpper(nullptr, &dst, 8), -1);
    UChar* none = nullptr;
    EXPECT_EQ(KVLIBCUnicodeUTF16StrUpper(src, &none, 8), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    free(dst);
}

// The order is that of collation after upper-casing, not of bytes. Sharp s equals SS, an accented
// e comes after the plain one, and file10 comes before file9 because digits compare as characters,
// 1 before 9.
TEST(UnicodeCaseCmp, CollationOfUpperCasedTexts)
{
    struct {
        const char* a;
        const char* b;
        int r;
    } cases[] = {
        {"abc", "ABC", 0},     {"a", "B", -1},         {"B", "a", 1},
        {"stra\xc3\x9f" "e", "STRASSE", 0},               {"\xc3\xa9", "e", 1},  // accents still count
        {"", "", 0},           {"", "a", -1},          {"file10", "file9", -1},
    };
    for (auto c : cases)
        EXPECT_EQ(KVLIBCUnicodeUTF8StrCaseCmp(c.a, c.b), c.r) << c.a << " / " << c.b;
    ClearErr();
    // Failure is -2 because -1 already means that the first text sorts before the second.
    EXPECT_EQ(KVLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"), -2);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    for (const char* bad : kBadUtf8) {
        ClearErr();
        EXPECT_EQ(KVLIBCUnicodeUTF8StrCaseCmp("a", bad), -2) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    }
}

// Counts code points, not bytes or UTF-16 units: the emoji is four bytes and a surrogate pair, yet
// counts 1, and the ideograph followed by x is four bytes and counts 2.
TEST(UnicodeCountChar, CodePoints)
{
    struct {
        const char* s;
        int n;
    } cases[] = {{"\xc3\xa9\xc3\xa8\xc3\xa0", 3}, {"", 0}, {"abc", 3}, {"\xf0\x9f\x98\x80", 1}, {"\xe6\x97\xa5x", 2}};
    for (auto c : cases)
        EXPECT_EQ(KVLIBCUnicodeUTF8StrCountChar(c.s), c.n) << c.s;
    ClearErr();
    EXPECT_EQ(KVLIBCUnicodeUTF8StrCountChar("\xff"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    EXPECT_EQ(KVLIBCUnicodeUTF8StrCountChar(nullptr), -1);
}

// The index picks the target code page, and the return is the number of bytes in that code page.
// For index 15 the five UTF-8 bytes of the accented e and the euro sign become two.
TEST(UnicodeToCodePage, Conversions)
{
    struct {
        int index;
        const char* in;
        std::string out;
    } cases[] = {
        {0, "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 unchanged
        {15, "\xc3\xa9\xe2\x82\xac", "\xe9\x80"},        // windows-1252, with the euro
        {2, "\xc3\xa9", "\x82"},                         // DOS US
        {4, "\xc3\xa9", "\x82"},                         // DOS Latin 1
        {8, "\xd0\x96", "\x86"},                         // DOS Cyrillic
        {14, "\xd0\x96", "\xc6"},                        // windows-1251
        {9, "\xe6\x97\xa5\xe6\x9c\xac", "\x93\xfa\x96\x7b"},  // Shift_JIS
        {19, "\xc3\xa9", "\x8e"},                        // Mac Roman
        {5, "\xc5\x82", "\x88"},                         // DOS Latin 2
        {17, "\xc4\x9f", "\xf0"},                        // windows-1254
    };
    for (auto& c : cases) {
        char out[32];
        const int n = static_cast<int>(c.out.size());
        EXPECT_EQ(KVLIBCUnicodeStrUTF8ToCP(c.index, c.in, out, sizeof out), n) << c.index;
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out) << c.index;
        EXPECT_EQ(out[n], '\0');
        EXPECT_EQ(KVLIBCUnicodeStrUTF8ToCP(c.index, c.in, nullptr, 0), n) << c.index;  // length query
        memset(out, 'x', sizeof out);
        // Size n has room for the bytes but not for the terminator. For index 9, six UTF-8 bytes
        // become four, so the buffer needs five and four is too small.
        EXPECT_EQ(KVLIBCUnicodeStrUTF8ToCP(c.index, c.in, out, n), n) << c.index;  // one byte too small
        EXPECT_STREQ(out, "");
    }
}

TEST(UnicodeToCodePage, Failures)
{
    char out[16];
    // 36 follows directly on 35, the highest index that the LanguageTable test expects.
    for (int index : {36, 100, -1}) {
        ClearErr();
        EXPECT_EQ(KVLIBCUnicodeStrUTF8ToCP(index, "a", out, sizeof out), -1) << index;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    ClearErr();
    EXPECT_EQ(KVLIBCUnicodeStrUTF8ToCP(15, "ab\xc3", out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    ClearErr();
    EXPECT_EQ(KVLIBCUnicodeStrUTF8ToCP(15, nullptr, out, sizeof out), -1);
    // The arguments are checked for index 0 as well, although that entry passes its text through
    // unchanged.
    EXPECT_EQ(KVLIBCUnicodeStrUTF8ToCP(0, "a", nullptr, 4), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

// A second open returns the same pointer, so the converter is shared by its users. A caller that
// closed it would leave the library holding a dead pointer.
TEST(UnicodeConvertors, EveryTableEntryOpensOnceAndIsKept)
{
    for (unsigned i = 0; i < KVLIBUNICODE_NUM_CONVERTORS; ++i) {
        UConverter* c = KVLIBCUnicodeOpenConvertor(i);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(KVLIBCUnicodeOpenConvertor(i), c) << i;
    }
    // The Mac entries of one language share one converter table.
    UErrorCode err = U_ZERO_ERROR;
    // The names are compared and not the pointers, as two indexes may each hold a converter of
    // their own for the same table.
    EXPECT_STREQ(ucnv_getName(KVLIBCUnicodeOpenConvertor(19), &err), ucnv_getName(KVLIBCUnicodeOpenConvertor(21), &err));
    ClearErr();
    // The number of converters is itself the first index out of range.
    EXPECT_EQ(KVLIBCUnicodeOpenConvertor(KVLIBUNICODE_NUM_CONVERTORS), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(UnicodeCollator, RootLocaleIsValidAndKept)
{
    // The start value shows that the call sets the pointer.
    const char* locale = "unset";
    EXPECT_EQ(KVLIBCUnicodeGetLocale(nullptr, &locale), 1);
    EXPECT_STREQ(locale, "");
    int token = 0;
    EXPECT_EQ(KVLIBCUnicodeGetLocale(&token, &locale), 1);  // checked again
    UCollator* c = KVLIBCUnicodeOpenCollator();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(KVLIBCUnicodeOpenCollator(), c);
}

// The kind selects a column and the language code a row: enu gives 15 for kinds 1 and 4, 2 for
// kind 2 and 32 for kind 3. Letter case in the code does not matter.
TEST(UnicodeCodepageValueParse, LanguageTable)
{
    struct {
        int kind;
        const char* lang;
        int index;
    } cases[] = {
        {2, "ENU", 2}, {1, "enu", 15}, {4, "enu", 15}, {3, "enu", 32}, {3, "trk", 34}, {2, "trk", 6},
        {3, "utf8", 0}, {2, "UTF8", 0}, {1, "rus", 14}, {2, "rus", 8}, {3, "ara", 35}, {2, "Cht", 12},
        {1, "jpn", 9}, {3, "chs", 27}, {2, "plk", 5}, {1, "csy", 13},
    };
    for (auto c : cases)
        EXPECT_EQ(KVLIBCUnicodeCodepageValueParse(c.kind, c.lang), c.index) << c.kind << " " << c.lang;

    ClearErr();
    EXPECT_EQ(KVLIBCUnicodeCodepageValueParse(1, "xyz"), -1);
    EXPECT_EQ(KVLIBCUnicodeCodepageValueParse(5, "xyz"), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0);  // an unknown code is no error
    kivo::test::ClearSyslog();
    // The language is looked up before the kind is judged: kind 5 with the unknown xyz returned -1
    // without an error, while with the known enu it is a bad parameter and is logged.
    EXPECT_EQ(KVLIBCUnicodeCodepageValueParse(5, "enu"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(kivo::test::SyslogContains("Bad parameter (5)."));
    ClearErr();
    EXPECT_EQ(KVLIBCUnicodeCodepageValueParse(1, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}
