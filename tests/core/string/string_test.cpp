/*
 * Pins down the string helpers: trimming, splitting, case and colon coding, formatting, joining,
 * replacing and growing buffers. Most tests send a table of inputs through one function and
 * compare the return value, the text and, on failure, the last error. Helpers that can grow a
 * block may move it, so the tests pass the pointer and its size by address, or store the returned
 * pointer, and free the final block themselves. ClearErr goes before a call whose error code is
 * read, so that an older code cannot satisfy the check.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_string.h"
#include "kvlib_szlist.h"

namespace {

using V = std::vector<std::string>;

// Owns one list for the length of a scope. The split functions get &p because growing may replace
// the list, and the destructor frees whichever one p holds by then. Do not copy a List: both
// copies would free the same block.
struct List {
    PKVLIBSZLIST p = KVLIBCSzListAlloc(0);
    ~List() { KVLIBCSzListFree(p); }
    V items() const
    {
        V v;
        for (int i = 0; i < p->nItem; ++i)
            v.emplace_back(KVLIBCSzListGet(p, i));
        return v;
    }
};

void ClearErr() { KVLIBCErrSet(0, nullptr, 0); }

}  // namespace

TEST(StrTrimSpace, Cases)
{
    // Outer white space goes first, then one pair of quotes if there is one at both ends. What was
    // inside the quotes stays as it is: "\" x \"" keeps its spaces, three quotes leave one, and a
    // lone quote is no pair.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" \"ab\"\t", "ab"}, {"\"\"", ""},     {"\"abc", "\"abc"}, {"abc\"", "abc\""}, {"\"", "\""},
        {" \r\n\t ", ""},    {"", ""},         {"a b", "a b"},     {"\" x \"", " x "}, {"\"\"\"", "\""},
    };
    for (auto c : cases) {
        char buf[64];
        // A null destination means trimming in place; the return value is the new length.
        strcpy(buf, c.in);
        EXPECT_EQ(KVLIBCStrTrimSpace(buf, nullptr), static_cast<int>(strlen(c.out))) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
        char in[64], out[64];
        strcpy(in, c.in);
        EXPECT_EQ(KVLIBCStrTrimSpace(in, out), static_cast<int>(strlen(c.out)));
        EXPECT_STREQ(out, c.out);
        EXPECT_STREQ(in, c.in);  // the source is left alone
    }
}

TEST(StrTrimSpace, BadArguments)
{
    char buf[] = "  abc  ";
    ClearErr();
    EXPECT_EQ(KVLIBCStrTrimSpace(nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    ClearErr();
    // A destination that partly overlaps the source is refused and the text is left alone, while
    // the very same pointer counts as in place.
    EXPECT_EQ(KVLIBCStrTrimSpace(buf, buf + 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_STREQ(buf, "  abc  ");
    EXPECT_EQ(KVLIBCStrTrimSpace(buf, buf), 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(StrSepAndTok, Fields)
{
    // Sep keeps empty fields and Tok drops them, so "a,,b" gives three against two, and an empty
    // string gives one empty field against none. Each character of delim separates on its own: "
    // \t" splits at a space and at a tab.
    struct {
        const char* in;
        const char* delim;
        V sep, tok;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
        {"", ",", {""}, {}},
        {",a,", ",", {"", "a", ""}, {"a"}},
        {"a b\tc", " \t", {"a", "b", "c"}, {"a", "b", "c"}},
        {"abc", ",", {"abc"}, {"abc"}},
    };
    for (auto& c : cases) {
        List s, t;
        EXPECT_EQ(KVLIBCStrSep(c.in, c.delim, &s.p), static_cast<int>(c.sep.size())) << c.in;
        EXPECT_EQ(s.items(), c.sep) << c.in;
        EXPECT_EQ(KVLIBCStrTok(c.in, c.delim, &t.p), static_cast<int>(c.tok.size())) << c.in;
        EXPECT_EQ(t.items(), c.tok) << c.in;
    }
    List l;
    // The list must exist beforehand: a null list is refused just like a null address.
    PKVLIBSZLIST none = nullptr;
    ClearErr();
    EXPECT_EQ(KVLIBCStrSep(nullptr, ",", &l.p), -1);
    EXPECT_EQ(KVLIBCStrTok("a", nullptr, &l.p), -1);
    EXPECT_EQ(KVLIBCStrSep("a", ",", &none), -1);
    EXPECT_EQ(KVLIBCStrTok("a", ",", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(StrSep, ManyFieldsGrowTheList)
{
    std::string in;
    for (int i = 0; i < 300; ++i)
        in += std::to_string(i) + ":";
    List l;
    // 300 numbers, plus the empty field after the last colon.
    EXPECT_EQ(KVLIBCStrSep(in.c_str(), ":", &l.p), 301);
    // The digits alone take 10 + 180 + 600 = 790 bytes, so the list cannot fit in 512.
    EXPECT_GT(l.p->cbAlloc, 512);
    EXPECT_EQ(l.items()[299], "299");
}

TEST(StrSepNonEmpty, WalksNonEmptyFields)
{
    char text[] = "::a::b:";
    char* cursor = text;
    V got;
    // Leading, doubled and trailing colons yield nothing, and null ends the walk. The call after
    // the loop shows that a finished cursor goes on giving null.
    while (char* f = KVLIBCStrSepNonEmpty(&cursor, ":"))
        got.emplace_back(f);
    EXPECT_EQ(got, (V{"a", "b"}));
    EXPECT_EQ(KVLIBCStrSepNonEmpty(&cursor, ":"), nullptr);
    EXPECT_EQ(KVLIBCStrSepNonEmpty(nullptr, ":"), nullptr);
    char* c2 = text;
    EXPECT_EQ(KVLIBCStrSepNonEmpty(&c2, nullptr), nullptr);
}

TEST(StrSepPair, SplitsAtTheFirstEquals)
{
    // Both halves are trimmed and lose their quotes after the split. Later equals signs belong to
    // the value, and the value may be empty.
    struct {
        const char* in;
        V out;
    } ok[] = {{"a = b = c", {"a", "b = c"}}, {" key=\"quoted value\" ", {"key", "quoted value"}}, {"k=", {"k", ""}}};
    for (auto& c : ok) {
        List l;
        EXPECT_EQ(KVLIBCStrSepPair(c.in, &l.p), 0) << c.in;
        EXPECT_EQ(l.items(), c.out) << c.in;
    }
    // An empty key is refused, also when it only becomes empty once its quotes are gone, as in
    // "\"\"=x".
    for (const char* bad : {"no equals", " = value", "\"\"=x"}) {
        List l;
        ClearErr();
        EXPECT_EQ(KVLIBCStrSepPair(bad, &l.p), -1) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << bad;
        // A failed split must not leave a half-filled list.
        EXPECT_EQ(l.p->nItem, 0);
    }
}

TEST(StrCaseLower, OnlyAsciiLettersChange)
{
    char buf[] = "MiXeD 123 \xc3\x89";
    // Without an output buffer the text is changed in place and its own pointer comes back.
    EXPECT_EQ(KVLIBCStrCaseLower(buf, 0, nullptr, 0), buf);
    EXPECT_STREQ(buf, "mixed 123 \xc3\x89");
    // Room for five letters and the terminator, the smallest size that works for "ABCDE".
    char out[6];
    EXPECT_EQ(KVLIBCStrCaseLower("ABCDE", 0, out, sizeof out), out);
    EXPECT_STREQ(out, "abcde");
    ClearErr();
    EXPECT_EQ(KVLIBCStrCaseLower("ABCDEF", 0, out, sizeof out), nullptr);  // one byte too small
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    ClearErr();
    EXPECT_EQ(KVLIBCStrCaseLower(nullptr, 0, out, sizeof out), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(StrColon, EncodeAndDecode)
{
    // A colon becomes ";," and a semicolon ";;". Doubling the semicolon is what keeps the coding
    // reversible: a ";" in coded text is the start of a pair.
    struct {
        const char* plain;
        const char* coded;
    } cases[] = {{"a:b;c", "a;,b;;c"}, {"", ""}, {"::", ";,;,"}, {";", ";;"}, {"plain", "plain"}};
    for (auto c : cases) {
        const int n = static_cast<int>(strlen(c.coded));
        char enc[32], dec[32];
        EXPECT_EQ(KVLIBCStrEncodeColon(c.plain, enc, n + 1), n) << c.plain;
        EXPECT_STREQ(enc, c.coded);
        // The decoder gets the coded length plus 1, although its result may be shorter, because it
        // measures the buffer against its input.
        EXPECT_EQ(KVLIBCStrDecodeColon(enc, dec, n + 1), static_cast<int>(strlen(c.plain)));
        EXPECT_STREQ(dec, c.plain);
        ClearErr();
        EXPECT_EQ(KVLIBCStrEncodeColon(c.plain, enc, n), -1) << c.plain;  // one byte too small
        EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    }
    char out[16];
    // A semicolon that starts no known pair, or that ends the text, stops the decoding. What came
    // before is returned as a success, not as an error.
    EXPECT_EQ(KVLIBCStrDecodeColon("x;y", out, sizeof out), 1);
    EXPECT_STREQ(out, "x");
    EXPECT_EQ(KVLIBCStrDecodeColon("ab;", out, sizeof out), 2);
    EXPECT_STREQ(out, "ab");
    ClearErr();
    EXPECT_EQ(KVLIBCStrDecodeColon("abc", out, 3), -1);  // needs more than strlen
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    char same[] = "a:b";
    ClearErr();
    // Encoding can double the length, so writing over its own input would destroy characters not
    // read yet; the same buffer is refused.
    EXPECT_EQ(KVLIBCStrEncodeColon(same, same, sizeof same), -1);
    EXPECT_EQ(KVLIBCStrDecodeColon(nullptr, out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(StrGet, FormatsAnyLength)
{
    // The result is a new string that the caller has to give to KVLIBCStrFree.
    char* s = KVLIBCStrGet("%s-%d", "x", 42);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "x-42");
    KVLIBCStrFree(s);
    const std::string big(1000, 'q');
    // With the terminator, 255 characters need 256 bytes and 256 need 257, so the sizes lie on
    // both sides of that step.
    for (size_t len : {255u, 256u, 1000u}) {
        char* t = KVLIBCStrGet("%s", big.substr(0, len).c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(t), big.substr(0, len));
        KVLIBCStrFree(t);
    }
    KVLIBCStrFree(nullptr);
}

TEST(StrGet, NullFormatIsLogged)
{
    kivo::test::ClearSyslog();
    const char* fmt = nullptr;
    ClearErr();
    EXPECT_EQ(KVLIBCStrGet(fmt), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // The log carries the checked condition as macro-expanded source text, hence the "((void
    // *)0)". It is matched letter for letter, spelling included, so a change to the check or its
    // parameter name shows up here.
    EXPECT_TRUE(kivo::test::SyslogContains("Invaild Argument (((void *)0) != format)=[0]"));
}

TEST(StrSet, GrowsTheCallersBuffer)
{
    // A null buffer with size 0 asks for a first allocation, which is 256 bytes even for one
    // digit. n gets the length without the terminator.
    size_t cb = 0;
    int n = -1;
    char* buf = KVLIBCStrSet(nullptr, &cb, &n, "%d", 7);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(cb, 256u);
    EXPECT_EQ(n, 1);
    const std::string big(600, 'z');
    buf = KVLIBCStrSet(buf, &cb, &n, "<%s>", big.c_str());
    ASSERT_NE(buf, nullptr);
    // 600 letters, two brackets and the terminator: growth beyond the first block is to the exact
    // size.
    EXPECT_EQ(cb, 603u);
    EXPECT_EQ(n, 602);
    EXPECT_EQ(std::string(buf), "<" + big + ">");
    buf = KVLIBCStrSet(buf, &cb, nullptr, "short");
    EXPECT_EQ(cb, 603u);  // big enough already
    EXPECT_STREQ(buf, "short");
    free(buf);

    char* given = static_cast<char*>(malloc(8));
    ClearErr();
    EXPECT_EQ(KVLIBCStrSet(given, nullptr, nullptr, "x"), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // A refused call leaves the block with the caller.
    free(given);
}

TEST(StrVFormat, ArgumentChecksInOrder)
{
    // Each row spoils one argument and keeps the others good, so the logged condition shows which
    // check refused it.
    struct Case {
        bool ptr, buf, alloc;
        size_t cb;
        bool fmt;
        const char* cond;
    } cases[] = {
        {false, true, true, 8, true, "((void *)0) != pszNew"},
        {true, false, true, 8, true, "((void *)0) != *pszNew"},
        {true, true, false, 8, true, "((void *)0) != pcbAlloc"},
        {true, true, true, 0, true, "0 != *pcbAlloc"},
        {true, true, true, 8, false, "NULL != format"},
    };
    // KVLIBCStrVFormat wants a va_list, which only a function with variable arguments can start,
    // so this lambda passes its own along.
    auto call = [](char** pp, size_t* pcb, const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        int r = KVLIBCStrVFormat(pp, pcb, nullptr, fmt, ap);
        va_end(ap);
        return r;
    };
    for (const Case& c : cases) {
        char* mem = static_cast<char*>(malloc(8));
        char* buf = c.buf ? mem : nullptr;
        size_t cb = c.cb;
        kivo::test::ClearSyslog();
        ClearErr();
        EXPECT_EQ(call(c.ptr ? &buf : nullptr, c.alloc ? &cb : nullptr, c.fmt ? "x" : nullptr), -1) << c.cond;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        EXPECT_TRUE(kivo::test::SyslogContains(std::string("Invaild Argument (") + c.cond + ")=[0]")) << c.cond;
        // Freed through mem, since buf is null in one of the cases.
        free(mem);
    }
    // One step: too small grows to the exact size and asks for another round.
    char* buf = static_cast<char*>(malloc(4));
    size_t cb = 4;
    int n = 0;
    // Each step starts a new va_list, because one that has been used for formatting cannot be read
    // a second time.
    auto step = [&](const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        int r = KVLIBCStrVFormat(&buf, &cb, &n, fmt, ap);
        va_end(ap);
        return r;
    };
    // 1 means the buffer now has the 6 + 1 bytes needed but the text must be formatted again; 0
    // means it is done.
    EXPECT_EQ(step("%s", "abcdef"), 1);
    EXPECT_EQ(cb, 7u);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(step("%s", "abcdef"), 0);
    EXPECT_STREQ(buf, "abcdef");
    free(buf);
}

TEST(StrJoin, JoinsTheGivenValues)
{
    char a[] = "a", b[] = "b", empty[] = "";
    // A null value is left out together with its separator, while an empty string still counts as
    // a value: "a,,b".
    struct {
        std::vector<char*> values;
        const char* sep;
        const char* out;
    } cases[] = {
        {{a, nullptr, b}, ",", "a,b"},
        {{a}, ", ", "a"},
        {{a, empty, b}, ",", "a,,b"},
        {{nullptr, b, nullptr}, "--", "b"},
        {{a, b}, "", "ab"},
    };
    for (auto& c : cases) {
        // Null and 0 let the function allocate the buffer, which the caller then frees.
        char* buf = nullptr;
        int cb = 0;
        EXPECT_EQ(KVLIBStrJoin(c.values.data(), static_cast<int>(c.values.size()), c.sep, &buf, &cb), 0);
        EXPECT_STREQ(buf, c.out);
        EXPECT_GE(cb, static_cast<int>(strlen(c.out)) + 1);
        free(buf);
    }
    // A buffer that is too small is grown; a large one is kept.
    char* vals[] = {a, b, a};
    char* buf = static_cast<char*>(malloc(2));
    int cb = 2;
    EXPECT_EQ(KVLIBStrJoin(vals, 3, "::", &buf, &cb), 0);
    EXPECT_STREQ(buf, "a::b::a");
    // That is 3 x (1 + 2) + 1 = 10, though the text needs only 8: the last separator is counted
    // but not written.
    EXPECT_EQ(cb, 10);  // every value with its separator, plus 1
    EXPECT_EQ(KVLIBStrJoin(vals, 2, ",", &buf, &cb), 0);
    EXPECT_EQ(cb, 10);
    EXPECT_STREQ(buf, "a,b");
    free(buf);
}

TEST(StrJoin, Failures)
{
    char a[] = "a";
    char* vals[] = {a};
    char* nulls[] = {nullptr, nullptr};
    char* buf = nullptr;
    int cb = 0;
    // An array with nothing but nulls gives the same error code as a bad argument, but a log
    // message of its own.
    struct {
        char** values;
        int count;
        const char* sep;
        char** ppBuf;
        int* pcb;
        const char* log;
    } cases[] = {
        {nullptr, 1, ",", &buf, &cb, "Bad parameters!!"},
        {vals, 0, ",", &buf, &cb, "Bad parameters!!"},
        {vals, 1, nullptr, &buf, &cb, "Bad parameters!!"},
        {vals, 1, ",", nullptr, &cb, "Bad parameters!!"},
        {vals, 1, ",", &buf, nullptr, "Bad parameters!!"},
        {nulls, 2, ",", &buf, &cb, "The input array is empty!!"},
    };
    for (auto& c : cases) {
        kivo::test::ClearSyslog();
        ClearErr();
        EXPECT_EQ(KVLIBStrJoin(c.values, c.count, c.sep, c.ppBuf, c.pcb), -1) << c.log;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        EXPECT_TRUE(kivo::test::SyslogContains(c.log)) << c.log;
    }
    // None of the refused calls may have allocated anything.
    EXPECT_EQ(buf, nullptr);
    // A given buffer with no size is refused rather than trusted.
    char* given = static_cast<char*>(malloc(4));
    int zero = 0;
    EXPECT_EQ(KVLIBStrJoin(vals, 1, ",", &given, &zero), -1);
    free(given);
}

TEST(StrReplace, FirstOccurrenceOnly)
{
    // An empty search text matches at the very start, so "-" lands before "abc".
    struct {
        const char* src;
        const char* find;
        const char* repl;
        int ret;
        const char* out;
    } cases[] = {
        {"aXbX", "X", "YY", 1, "aYYbX"}, {"aXbX", "Q", "YY", 0, "aXbX"}, {"hello", "hello", "", 1, ""},
        {"abc", "c", "cde", 1, "abcde"}, {"abc", "", "-", 1, "-abc"},
    };
    for (auto c : cases) {
        char in[32], dst[32] = "untouched";
        strcpy(in, c.src);
        EXPECT_EQ(KVLIBCStrReplace(in, c.find, c.repl, dst, sizeof dst), c.ret) << c.src;
        EXPECT_STREQ(in, c.src);
        // Without a match the result is 0 and the destination is not written, not even with a copy
        // of the source.
        EXPECT_STREQ(dst, c.ret ? c.out : "untouched");
        // A null destination means replacing in the source itself, and the size then refers to
        // that buffer.
        EXPECT_EQ(KVLIBCStrReplace(in, c.find, c.repl, nullptr, sizeof in), c.ret);
        EXPECT_STREQ(in, c.out);
    }
    // The size is checked for the result before searching.
    char in[8] = "aXb";
    ClearErr();
    EXPECT_EQ(KVLIBCStrReplace(in, "Q", "YYY", nullptr, 5), -1);  // needs 3 + 3 - 1 + 1 = 6
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    // "aYYYb" takes five characters and a terminator, so 6 is just enough.
    EXPECT_EQ(KVLIBCStrReplace(in, "X", "YYY", nullptr, 6), 1);
    EXPECT_STREQ(in, "aYYYb");
    ClearErr();
    EXPECT_EQ(KVLIBCStrReplace(in, nullptr, "x", nullptr, 8), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    char r[16] = "path/to/x";
    // Removing works like replacing with an empty string, and here too null means in place.
    EXPECT_EQ(KVLIBCStrRemove(r, "to/", nullptr, sizeof r), 1);
    EXPECT_STREQ(r, "path/x");
}

TEST(Reallocf, FreesWhatItCannotGrow)
{
    void* p = reallocf(nullptr, 16);
    ASSERT_NE(p, nullptr);
    memset(p, 'a', 16);
    p = reallocf(p, 4096);
    ASSERT_NE(p, nullptr);
    // Only the first 16 bytes were ever set, so the check stays within them.
    EXPECT_EQ(static_cast<char*>(p)[15], 'a');
    // After this p is dangling and must be neither used nor freed.
    EXPECT_EQ(reallocf(p, 0), nullptr);  // freed (the leak checker would say otherwise)
    EXPECT_EQ(reallocf(nullptr, 0), nullptr);
}

TEST(CheckAndRealloc, Steps)
{
    void* p = nullptr;
    size_t cb = 0;
    // Null with size 0 is the valid way to start; a block with size 0 is refused further down.
    ASSERT_EQ(KVLIBCCheckAndRealloc(&p, &cb, 50), 0);
    EXPECT_EQ(cb, 50u);
    EXPECT_EQ(std::string(static_cast<char*>(p), 50), std::string(50, '\0'));  // zeroed
    cb = 100;  // pretend a larger block: it is left alone
    // The function goes by cb alone: 50 is within the claimed 100, so neither pointer nor size may
    // change.
    void* before = p;
    EXPECT_EQ(KVLIBCCheckAndRealloc(&p, &cb, 50), 0);
    EXPECT_EQ(p, before);
    EXPECT_EQ(cb, 100u);
    // Back to the true size before the block really grows.
    cb = 50;
    EXPECT_EQ(KVLIBCCheckAndRealloc(&p, &cb, 200), 0);
    EXPECT_EQ(cb, 200u);
    free(p);

    void* q = malloc(4);
    size_t zero = 0;
    struct {
        void** pp;
        size_t* pcb;
        size_t need;
    } bad[] = {{&q, nullptr, 8}, {&q, &cb, 0}, {&q, &zero, 8}};
    // In turn: no place for the size, a need of 0, and a block whose size is given as 0.
    for (auto b : bad) {
        ClearErr();
        EXPECT_EQ(KVLIBCCheckAndRealloc(b.pp, b.pcb, b.need), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    // Unlike reallocf, which frees what it cannot grow, a refusal here leaves the block with the
    // caller.
    free(q);
}
