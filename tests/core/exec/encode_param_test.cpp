/*
 * Checks that KVLIBCEncodeParam turns a string into text that a shell reads back as one word equal
 * to the input. One case runs the encoded text through real shells, the other compares exact bytes
 * and buffer limits from a table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devroot.h"
#include "kvlib_exec.h"

using namespace kivo::test;

// What a shell makes of the encoded text: the number of words and the first.
static std::string AsShellSees(const std::string& shell, const std::string& encoded)
{
    // With set --, $# and $1 show how the text was split: a bare a b would print 2:a, the encoded
    // one must print 1:a b.
    WriteFile("/tmp/kv-encode.sh", "set -- " + encoded + "\nprintf '%s:%s' \"$#\" \"$1\"\n");
    std::string out;
    Run(shell + " /tmp/kv-encode.sh", &out);
    return out;
}

TEST(EncodeParam, AlwaysOneShellWord)
{
    const std::string inputs[] = {
        "a b", "", "\n", "a\nb\n", "$(touch /tmp/kv-pwned)", "`touch /tmp/kv-pwned`", "'\"",
        "*", "~root", "-n", "a;b|c&d>e<f", "\\", "tab\there", "#not a comment", "caf\xc3\xa9",
        "x\ry", "!$HOME{a,b}[x]?", "\x01\x7f",
    };
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
        if (!FileExists(shell))
            continue;
        for (const auto& in : inputs) {
            char out[256];
            ASSERT_EQ(KVLIBCEncodeParam(in.c_str(), out, sizeof out), 0) << in;
            EXPECT_EQ(AsShellSees(shell, out), "1:" + in) << shell << " [" << in << "] as " << out;
        }
    }
    EXPECT_FALSE(FileExists("/tmp/kv-pwned"));
}

TEST(EncodeParam, BufferSizes)
{
    // Three characters at two bytes each plus the NUL need 3 * 2 + 1 = 7.
    struct Case {
        const char* in;
        int cbOut;
        int ret;
        const char* out;
    } cases[] = {
        {"a b", 7, 0, "\\a\\ \\b"},
        {"a b", 6, -1, "\\a\\ "},  // what fitted, NUL-ended
        {"", 3, 0, "''"},
        {"", 2, -1, ""},
        {"\n", 4, 0, "'\n'"},
        {"\n", 3, -1, ""},
        {"x", 1, -1, ""},
    };
    for (const auto& c : cases) {
        char out[16];
        // The Z filling leaves no stray NUL, so the encoder must end the text itself, even on
        // failure.
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(KVLIBCEncodeParam(c.in, out, c.cbOut), c.ret) << c.in << "/" << c.cbOut;
        EXPECT_STREQ(out, c.out) << c.in << "/" << c.cbOut;
    }
    char out[8];
    EXPECT_EQ(KVLIBCEncodeParam(nullptr, out, 8), -1);
    EXPECT_EQ(KVLIBCEncodeParam("a", nullptr, 8), -1);
    EXPECT_EQ(KVLIBCEncodeParam("a", out, 0), -1);
}
