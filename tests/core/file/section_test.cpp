/*
 * Exercises the KVLIBC calls that recognise, read, add, replace and remove bracketed sections in
 * config files. The file-based tests write a small file under /tmp/sec, run the calls on it and
 * compare return values, the library's last error and the exact bytes left behind. That error
 * outlives the call that set it, so ClearError comes before calls whose code could otherwise be an
 * earlier one's. Where a file must stay untouched, an unchanged inode shows that no rewrite
 * replaced it by rename.
 */
#include <cstring>

#include "file_test_util.h"

using namespace kivo::test;

namespace {

// Holds three headers: global, b and tail, whose trailing blanks are allowed. The indented "[not]"
// and "[b]x=1", with text after the bracket, belong to the body of b.
const char* kShares =
    "[global]\n"
    "a=1\n"
    "[b]\n"
    "#note=keep\n"
    "c = 2\n"
    "\n"
    "  [not]\n"
    "[b]x=1\n"
    "[tail] \t\n"
    "t=\"v w\"\n";

TEST(SectionHeader, OneRuleForReadersAndWriters)
{
    // A header starts with "[" in the first column and ends with "]", with only blanks or the
    // newline after it. The name is everything between the first "[" and the last "]", so "[a]b]"
    // names "a]b", and an empty name still counts.
    struct Case {
        const char* line;
        int header;
        const char* name;  // the name it is the header of, if any
    } cases[] = {
        {"[b]\n", 1, "b"},      {"[b] \t\n", 1, "b"}, {"  [b]\n", 0, nullptr},
        {"[]\n", 1, ""},        {"]\n", 0, nullptr},  {"[b]x=1\n", 0, nullptr},
        {"[ b ]\n", 1, " b "},  {"[a]b]\n", 1, "a]b"}, {"[b\n", 0, nullptr},
        {"#[b]\n", 0, nullptr}, {"[", 0, nullptr},    {"", 0, nullptr},
    };
    for (const auto& c : cases) {
        const int len = static_cast<int>(strlen(c.line));
        EXPECT_EQ(KVLIBCFileIsSection(c.line, len), c.header) << c.line;
        if (c.name) {
            EXPECT_EQ(KVLIBCFileMatchSection(c.line, len, c.name), 1) << c.line;
        }
        // Each line is also tried against "b", so a near miss such as "[b]x=1" must not match.
        EXPECT_EQ(KVLIBCFileMatchSection(c.line, len, "b"), c.name && !strcmp(c.name, "b") ? 1 : 0)
            << c.line;
    }
    // Blanks inside the brackets are part of the name.
    EXPECT_EQ(KVLIBCFileMatchSection("[ b ]\n", 6, "b"), 0);
    EXPECT_EQ(KVLIBCFileIsSection(nullptr, 3), 0);
    // A null line is an error here, while KVLIBCFileIsSection just answers 0.
    EXPECT_EQ(KVLIBCFileMatchSection(nullptr, 3, "b"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(SectionRead, EnumeratesAndReadsSectionsWithoutComments)
{
    WriteFile("/tmp/sec/read.conf", kShares);
    List names{"old"};
    // The names are appended to the list, and the result is its whole length: "old" plus three
    // headers gives 4.
    EXPECT_EQ(KVLIBCFileEnumSection("/tmp/sec/read.conf", &names.p), 4);
    EXPECT_EQ(names.Items(), (std::vector<std::string>{"old", "global", "b", "tail"}));

    Hash global;
    EXPECT_EQ(KVLIBCFileGetSection("/tmp/sec/read.conf", "global", &global.p), 1);
    EXPECT_EQ(global.Get("a"), "1");
    // The body runs to the next header; lines that only look like one are body lines.
    Hash b;
    // Only "c = 2" and "[b]x=1" count as pairs; the comment, the blank line and "  [not]" add
    // none. Blanks around "=" are dropped.
    EXPECT_EQ(KVLIBCFileGetSection("/tmp/sec/read.conf", "b", &b.p), 2);
    EXPECT_EQ(b.Get("c"), "2");
    EXPECT_EQ(b.Get("[b]x"), "1");
    EXPECT_EQ(b.Get("#note"), "<absent>");
    Hash none;
    ClearError();
    // A missing section is an empty result with no error set, unlike a missing file, which gives
    // -1.
    EXPECT_EQ(KVLIBCFileGetSection("/tmp/sec/read.conf", "zz", &none.p), 0);
    EXPECT_EQ(KVLIBCErrGet(), 0);
    EXPECT_EQ(KVLIBCFileGetSection("/tmp/sec/none.conf", "b", &none.p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST(SectionRead, EnumRefusesOverlongHeader)
{
    // One overlong name fails the whole call, even though the valid "[a]" comes first.
    WriteFile("/tmp/sec/long.conf", "[a]\n[" + std::string(1100, 'n') + "]\n");
    List names;
    EXPECT_EQ(KVLIBCFileEnumSection("/tmp/sec/long.conf", &names.p), -1);
}

TEST(SectionValue, ReadsOneValueCutToBuffer)
{
    WriteFile("/tmp/sec/value.conf", "[s]\nk=abcdef\n[e]\n#only=comment\n");
    char buf[8] = "";
    EXPECT_EQ(KVLIBCFileGetSectionValue("/tmp/sec/value.conf", "s", "k", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abcdef");
    // A size of 4 leaves room for three characters and the terminator; cutting the value is still
    // a success.
    EXPECT_EQ(KVLIBCFileGetSectionValue("/tmp/sec/value.conf", "s", "k", buf, 4), 0);
    EXPECT_STREQ(buf, "abc");
    // A section holding nothing but comments is reported like one that isn't there, whereas a
    // missing key in a section with pairs gives ERR_NOT_FOUND.
    struct Case {
        const char* section;
        const char* key;
        int cb;
        int code;
    } cases[] = {
        {"s", "x", 8, ERR_NOT_FOUND},
        {"e", "only", 8, ERR_SECTION_NOT_FOUND},
        {"zz", "k", 8, ERR_SECTION_NOT_FOUND},
        {"s", nullptr, 8, ERR_BAD_PARAMETERS},
        {"s", "k", 0, ERR_BAD_PARAMETERS},
    };
    for (const auto& c : cases) {
        ClearError();
        EXPECT_EQ(KVLIBCFileGetSectionValue("/tmp/sec/value.conf", c.section, c.key, buf, c.cb), -1);
        EXPECT_EQ(KVLIBCErrGet(), c.code) << c.section;
    }
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != szKey)=[0]"));
}

TEST(SectionAdd, AppendsNewSectionOnItsOwnLine)
{
    // The last line has no newline, so the writer must add one first, or the header would end up
    // as "x=1[n]".
    WriteFile("/tmp/sec/add.conf", "[a]\nx=1");
    Hash pairs{{"k", "v"}};
    EXPECT_EQ(KVLIBCFileAddSection("/tmp/sec/add.conf", "n", pairs.p, "\t%s = %s\n"), 1);
    EXPECT_EQ(ReadFile("/tmp/sec/add.conf"), "[a]\nx=1\n[n]\n\tk = v\n");
    // An existing section is left alone, file and all.
    const struct stat before = StatOf("/tmp/sec/add.conf");
    EXPECT_EQ(KVLIBCFileAddSection("/tmp/sec/add.conf", "a", pairs.p, nullptr), 0);
    EXPECT_EQ(StatOf("/tmp/sec/add.conf").st_ino, before.st_ino);
    // A missing file is created.
    RemoveAll("/tmp/sec/add-new.conf");
    EXPECT_EQ(KVLIBCFileAddSection("/tmp/sec/add-new.conf", "n", pairs.p, nullptr), 1);
    Hash back;
    EXPECT_EQ(KVLIBCFileGetSection("/tmp/sec/add-new.conf", "n", &back.p), 1);
    EXPECT_EQ(back.Get("k"), "v");
}

TEST(SectionModify, ReplacesRenamesAndRemovesKeepingComments)
{
    const char* f = "/tmp/sec/mod.conf";
    WriteFile(f, kShares);
    Hash pairs{{"n", "1"}};
    // The old pairs and other body lines of b go; its comment survives, placed after the new
    // pairs.
    EXPECT_EQ(KVLIBCFileSetSection(f, "b", "renamed", pairs.p, nullptr), 1);
    EXPECT_EQ(ReadFile(f),
              "[global]\na=1\n[renamed]\nn=1\n#note=keep\n[tail] \t\nt=\"v w\"\n");

    WriteFile(f, kShares);
    // The kept comment now falls into the body of [global].
    EXPECT_EQ(KVLIBCFileRemoveSection(f, "b"), 1);
    EXPECT_EQ(ReadFile(f), "[global]\na=1\n#note=keep\n[tail] \t\nt=\"v w\"\n");

    // Every section of the name goes.
    WriteFile(f, "[d]\na=1\n[e]\nb=2\n[d]\nc=3\n");
    EXPECT_EQ(KVLIBCFileRemoveSection(f, "d"), 1);
    EXPECT_EQ(ReadFile(f), "[e]\nb=2\n");

    // A section that is not there leaves the file untouched.
    const struct stat before = StatOf(f);
    ClearError();
    // Returns 0 as the reader does for a missing section, but here the error is set as well.
    EXPECT_EQ(KVLIBCFileRemoveSection(f, "zz"), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    EXPECT_EQ(StatOf(f).st_ino, before.st_ino);
}

// A comment line holding "=" stays one comment line however often the
// section around it is rewritten.
TEST(SectionValueSet, RepeatedRewritesNeitherMultiplyNorLoseComments)
{
    const char* f = "/tmp/sec/setvalue.conf";
    WriteFile(f, "[s]\n#old=1\nk=1\n[t]\nk=9\n");
    for (const char* v : {"2", "3", "4"})
        EXPECT_EQ(KVLIBCFileSetSectionValue(f, "s", "k", v, SZ_KVLIBC_FILE_PAIR_FORMAT), 0);
    EXPECT_EQ(KVLIBCFileSetSectionValue(f, "s", "new", "x", SZ_KVLIBC_FILE_PAIR_FORMAT), 0);
    Hash s;
    // Two pairs, the updated k and the added one; the comment with "=" must not become a third.
    EXPECT_EQ(KVLIBCFileGetSection(f, "s", &s.p), 2);
    EXPECT_EQ(s.Get("k"), "4");
    EXPECT_EQ(s.Get("new"), "x");
    const std::string text = ReadFile(f);
    // Equal first and last positions mean at most one copy. Both are npos if the comment is lost,
    // which the next check rules out.
    EXPECT_EQ(text.find("#old=1"), text.rfind("#old=1"));
    EXPECT_NE(text.find("#old=1"), std::string::npos);
    // The same key in another section keeps its value.
    EXPECT_NE(text.find("[t]\nk=9\n"), std::string::npos);
}

TEST(SectionValueSet, EmptyOrMissingSectionIsAFailureAndUnchanged)
{
    const char* f = "/tmp/sec/setvalue-empty.conf";
    WriteFile(f, "[e]\n#c\n");
    ClearError();
    EXPECT_EQ(KVLIBCFileSetSectionValue(f, "e", "k", "v", SZ_KVLIBC_FILE_PAIR_FORMAT), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SECTION_NOT_FOUND);
    // A null format is reported ahead of the missing section, so the code changes from the one
    // before.
    EXPECT_EQ(KVLIBCFileSetSectionValue(f, "e", "k", "v", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(ReadFile(f), "[e]\n#c\n");
}

// Names, keys and values that would add lines or sections never reach the file.
TEST(SectionWriters, RefuseLineBreaksAndBadFormats)
{
    const char* f = "/tmp/sec/refuse.conf";
    const std::string before = "[s]\nk=1\n";
    WriteFile(f, before);
    Hash ok{{"k", "2"}};
    // Written out as it is, this value would open an [admin] section of its own.
    Hash badValue{{"k", "2\n[admin]\npw=x"}};
    Hash badKey{{"k\r", "2"}};
    // The calls run while the table is being filled, one after another on the same file, so the
    // check of its bytes below covers them all.
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"new name", KVLIBCFileSetSection(f, "s", "x\n[y]", ok.p, nullptr)},
        {"value", KVLIBCFileSetSection(f, "s", nullptr, badValue.p, nullptr)},
        {"key", KVLIBCFileSetSection(f, "s", nullptr, badKey.p, nullptr)},
        {"format", KVLIBCFileSetSection(f, "s", nullptr, ok.p, "%s=%s%s\n")},
        {"added name", KVLIBCFileAddSection(f, "n\n", ok.p, nullptr)},
        {"added value", KVLIBCFileAddSection(f, "n", badValue.p, nullptr)},
        {"set value", KVLIBCFileSetSectionValue(f, "s", "k", "1\r\nx=y", "%s=%s\n")},
        {"no hash", KVLIBCFileSetSection(f, "s", nullptr, nullptr, nullptr)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_EQ(ReadFile(f), before);
    EXPECT_TRUE(Leftovers("/tmp/sec", "refuse.conf").empty());
}

TEST(SectionWriters, Hash2FileWritesHeaderAndPairsInSlotOrder)
{
    Hash pairs{{"abc", "3"}, {"a", "1"}};  // slots 29 and 2 of 31
    char* text = nullptr;
    size_t size = 0;
    FILE* mem = open_memstream(&text, &size);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(KVLIBCSzHash2File(mem, "global", pairs.p, "%s=\"%s\"\n"), 0);
    // Without a hash only the header is written.
    EXPECT_EQ(KVLIBCSzHash2File(mem, "only", nullptr, nullptr), 0);
    ClearError();
    // The format is refused before anything is written, so no "[bad]" shows up in the text.
    EXPECT_EQ(KVLIBCSzHash2File(mem, "bad", pairs.p, "%s:%s\n"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // Closing the stream brings text and size up to date; the buffer then belongs to the test,
    // which frees it.
    fclose(mem);
    EXPECT_EQ(std::string(text, size), "[global]\na=\"1\"\nabc=\"3\"\n[only]\n");
    free(text);
}

}  // namespace
