/*
 * Checks the calls that treat a file as plain lines, and those that list folders, test paths,
 * touch files and make temporary ones. Flags choose how a text is matched, which matching line is
 * meant and on which side of it a new one goes. The line tests write a file under /tmp/line, make
 * a call and compare the whole content, since line ends are easily lost or doubled. Where nothing
 * should change, an unchanged inode shows that the file was not replaced.
 */
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_test_util.h"

using namespace kivo::test;

namespace {

constexpr int kLast = KVLIBC_FILE_LINE_LAST;
constexpr int kPrefix = KVLIBC_FILE_LINE_PREFIX;
constexpr int kSuffix = KVLIBC_FILE_LINE_SUFFIX;
constexpr int kAfter = KVLIBC_FILE_LINE_AFTER;
constexpr int kNoCase = KVLIBC_FILE_LINE_NOCASE;

TEST(LineMatch, EachKindOfMatch)
{
    // With no flags the text may stand anywhere in the line. A suffix is compared without the line
    // end, and prefix and suffix together must both hold, so "c" fails on "abc". Empty text
    // matches ordinary lines but not comment lines.
    struct Case {
        const char* line;
        const char* text;
        int flags;
        int match;
    } cases[] = {
        {"user:x:1\n", "x:1", 0, 1},        {"user:x:1\n", "x:2", 0, 0},
        {"user:x:1\n", "user", kPrefix, 1}, {"user:x:1\n", "x:1", kPrefix, 0},
        {"user:x:1\n", "x:1", kSuffix, 1},  {"user:x:1", "x:1", kSuffix, 1},
        {"user:x:1\n", "user", kSuffix, 0}, {"ab\n", "xab", kSuffix, 0},
        {"ab\n", "ab", kPrefix | kSuffix, 1}, {"abc\n", "c", kPrefix | kSuffix, 0},
        {"has abc here", "ABC", kNoCase, 1}, {"has abc here", "ABC", 0, 0},
        {"STRASSE", "straße", kNoCase, 1}, {"#user:x:1", "user", 0, 0},
        {";user", "", 0, 0},                {"any", "", 0, 1},
        {"any", "any", -1, 0},
        // Upper-casing makes this text longer than itself; it still has to be
        // the text, not an empty one that matches every line.
        {"plain line", "\xce\x90", kNoCase, 0},
        {"x \xce\x90 y", "\xce\x90", kNoCase, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVLIBCFileLineMatch(c.line, c.text, c.flags), c.match)
            << c.line << " / " << c.text << " / " << c.flags;
    // Null gives 0, the same as no match; only the error code tells them apart.
    EXPECT_EQ(KVLIBCFileLineMatch(nullptr, "a", 0), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(LineAdd, InsertsBeforeOrAfterMatchOrAtEitherEnd)
{
    const char* f = "/tmp/line/add.txt";
    // With a null match the new line goes to the top, or to the end with kAfter. Empty text with
    // kLast picks the last line, "c", and as kAfter is not set the new line goes before it.
    struct Case {
        const char* match;
        int flags;
        const char* after;
    } cases[] = {
        {"b", 0, "a\nx\nb\nc\n"},         {"b", kAfter, "a\nb\nx\nc\n"},
        {"c", kAfter, "a\nb\nc\nx\n"},    {nullptr, 0, "x\na\nb\nc\n"},
        {nullptr, kAfter, "a\nb\nc\nx\n"}, {"", kLast, "a\nb\nx\nc\n"},
    };
    for (const auto& c : cases) {
        WriteFile(f, "a\nb\nc\n");
        EXPECT_EQ(KVLIBCFileAddLine(f, c.match, "x", c.flags), 1) << (c.match ? c.match : "NULL");
        EXPECT_EQ(ReadFile(f), c.after) << (c.match ? c.match : "NULL") << " " << c.flags;
    }
}

// Both ways to the end of the file are tried, with and without a match. In each the old last line
// needs a line end first, or the two would merge into "lastx".
TEST(LineAdd, AppendAfterLastLineWithoutLineEndKeepsBothLines)
{
    const char* f = "/tmp/line/glue.txt";
    WriteFile(f, "a\nlast");
    EXPECT_EQ(KVLIBCFileAddLine(f, nullptr, "x", kAfter), 1);
    EXPECT_EQ(ReadFile(f), "a\nlast\nx\n");
    WriteFile(f, "a\nlast");
    EXPECT_EQ(KVLIBCFileAddLine(f, "last", "x", kAfter), 1);
    EXPECT_EQ(ReadFile(f), "a\nlast\nx\n");
}

TEST(LineAdd, NoMatchMissingFileAndRefusals)
{
    const char* f = "/tmp/line/add-none.txt";
    WriteFile(f, "#k=1\na\n");
    const struct stat before = StatOf(f);
    ClearError();
    EXPECT_EQ(KVLIBCFileAddLine(f, "k=1", "x", 0), 0);  // comment lines never match
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    EXPECT_EQ(StatOf(f).st_ino, before.st_ino);

    RemoveAll("/tmp/line/add-new.txt");
    // A missing file is created with just this line, even though a text to match was given and
    // there was nothing to match.
    EXPECT_EQ(KVLIBCFileAddLine("/tmp/line/add-new.txt", "anything", "first", 0), 1);
    EXPECT_EQ(ReadFile("/tmp/line/add-new.txt"), "first\n");

    // The cast gives the null the same type as the other entries; a bare nullptr would stop the
    // compiler from deducing the list's type.
    for (const char* bad : {"x\ny", "x\r", static_cast<const char*>(nullptr)}) {
        ClearError();
        EXPECT_EQ(KVLIBCFileAddLine(f, nullptr, bad, 0), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KVLIBCFileAddLine(f, nullptr, "x", -1), -1);
    EXPECT_EQ(ReadFile(f), "#k=1\na\n");
}

// The result counts the NUL but not the line end, so "k one" gives 6. "#k first" contains the text
// too, but is passed over as a comment.
TEST(LineGet, CopiesFirstOrLastMatchWithoutLineEnd)
{
    const char* f = "/tmp/line/get.txt";
    WriteFile(f, "#k first\nk one\nk two\n0123456789\n");
    char buf[16];
    EXPECT_EQ(KVLIBCFileGetLine(f, "k", buf, sizeof buf, 0), 6);
    EXPECT_STREQ(buf, "k one");
    EXPECT_EQ(KVLIBCFileGetLine(f, "k", buf, sizeof buf, kLast), 6);
    EXPECT_STREQ(buf, "k two");
    // Ten digits and the NUL fill the 11 bytes exactly; with 10 the call below fails.
    EXPECT_EQ(KVLIBCFileGetLine(f, "0123", buf, 11, kPrefix), 11);
    EXPECT_STREQ(buf, "0123456789");
    ClearError();
    EXPECT_EQ(KVLIBCFileGetLine(f, "0123", buf, 10, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    // The word occurs only in the comment line, so it is not found.
    EXPECT_EQ(KVLIBCFileGetLine(f, "first", buf, sizeof buf, 0), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    // A size of 0 with a real buffer is a wrong parameter, not a buffer that is too small.
    EXPECT_EQ(KVLIBCFileGetLine(f, "k", buf, 0, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCFileGetLine("/tmp/line/none.txt", "k", buf, sizeof buf, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST(LineSet, ReplacesOrDeletesFirstOrLastMatch)
{
    const char* f = "/tmp/line/set.txt";
    // One change to a file whose last line has no line end. A null newLine deletes the match. When
    // k2 is replaced the new line gets a line end, but when only k1 changes, k2 is copied as it
    // was, still without one.
    struct Case {
        const char* newLine;
        int flags;
        const char* after;
    } cases[] = {
        {"new", 0, "#k0\na\nnew\nb\nk2"},
        {"new", kLast, "#k0\na\nk1\nb\nnew\n"},
        {nullptr, 0, "#k0\na\nb\nk2"},
        {nullptr, kLast, "#k0\na\nk1\nb\n"},
    };
    for (const auto& c : cases) {
        WriteFile(f, "#k0\na\nk1\nb\nk2");
        EXPECT_EQ(KVLIBCFileSetLine(f, "k", c.newLine, c.flags), 1);
        EXPECT_EQ(ReadFile(f), c.after) << (c.newLine ? c.newLine : "NULL") << " " << c.flags;
    }
    ClearError();
    EXPECT_EQ(KVLIBCFileSetLine(f, "zz", "new", 0), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    EXPECT_EQ(KVLIBCFileSetLine(f, "k", "a\nb", 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // This is the content left by the last case of the table, which deleted k2, so reordering the
    // cases would change what is expected here.
    EXPECT_EQ(ReadFile(f), "#k0\na\nk1\nb\n");
}

TEST(LineSet, MissingFileIsCreatedOnlyForANewLine)
{
    const char* f = "/tmp/line/set-missing.txt";
    RemoveAll(f);
    ClearError();
    // Deleting from a missing file counts as nothing found, 0 and not -1, and must not create an
    // empty file.
    EXPECT_EQ(KVLIBCFileSetLine(f, "k", nullptr, 0), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    EXPECT_FALSE(FileExists(f));
    EXPECT_EQ(KVLIBCFileSetLine(f, "k", "k=1", 0), 1);
    EXPECT_EQ(ReadFile(f), "k=1\n");
}

// Whole lines are compared, and comment lines count here, unlike in the other line calls. Three
// lines go, among them the last one without a line end, while "#k=10" and " #k=1" with its leading
// blank stay.
TEST(LineRemove, RemovesEveryExactLineCommentsIncluded)
{
    const char* f = "/tmp/line/rm.txt";
    WriteFile(f, "#k=1\nk=1\n#k=1\n#k=10\n #k=1\n#k=1");
    EXPECT_EQ(KVLIBCFileRemoveLine(f, "#k=1"), 3);
    EXPECT_EQ(ReadFile(f), "k=1\n#k=10\n #k=1\n");
    const struct stat before = StatOf(f);
    ClearError();
    // The start of a line is not enough: "#k=10" is still there and does not match.
    EXPECT_EQ(KVLIBCFileRemoveLine(f, "#k"), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    EXPECT_EQ(StatOf(f).st_ino, before.st_ino);
    EXPECT_EQ(KVLIBCFileRemoveLine("/tmp/line/none.txt", "k"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST(LineReplaceSubStr, ReplacesEveryOccurrenceOnce)
{
    const char* f = "/tmp/line/sub.txt";
    WriteFile(f, "aaaa\n#aa x\nb");
    // "aaaa" holds two separate matches and "#aa x" one, which makes 3. The new text is not
    // searched again, or "aaaa" would shrink to "a". Comment lines are changed too.
    EXPECT_EQ(KVLIBCFileReplaceSubStr(f, "aa", "a"), 3);
    EXPECT_EQ(ReadFile(f), "aa\n#a x\nb");
    EXPECT_EQ(KVLIBCFileReplaceSubStr(f, "a", ""), 3);
    // A line that loses all its text stays as an empty line, and the last line still has no line
    // end.
    EXPECT_EQ(ReadFile(f), "\n# x\nb");
    ClearError();
    EXPECT_EQ(KVLIBCFileReplaceSubStr(f, "zz", "y"), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    // Refused are an empty text to find, a line break on either side and a null replacement. The
    // first entry names the pair type, which the compiler cannot work out from bare braces.
    for (const auto& [find, repl] : {std::pair<const char*, const char*>{"", "y"},
                                     {"b", "b\nroot::0:0"},
                                     {"x\n", "y"},
                                     {"b", nullptr}}) {
        ClearError();
        EXPECT_EQ(KVLIBCFileReplaceSubStr(f, find, repl), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(ReadFile(f), "\n# x\nb");
}

// A long line comes back in pieces, and a line end is kept where the file has one. 3000 bytes give
// 1023, 1023 and 954, with the line end on the third piece, so three lines in the file become five
// items.
TEST(LineReadLines, SplitsLongLinesInto1023BytePieces)
{
    const char* f = "/tmp/line/read.txt";
    WriteFile(f, std::string(3000, 'x') + "\nshort\nend");
    List lines;
    EXPECT_EQ(KVLIBCFileReadLines(f, &lines.p), 0);
    const auto items = lines.Items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], std::string(1023, 'x'));
    EXPECT_EQ(items[2], std::string(3000 - 2046, 'x') + "\n");
    EXPECT_EQ(items[3], "short\n");
    EXPECT_EQ(items[4], "end");
    EXPECT_EQ(KVLIBCFileReadLines("/tmp/line/none.txt", &lines.p), -1);
    EXPECT_EQ(KVLIBCFileReadLines(f, nullptr), -1);
}

TEST(DirEnum, FiltersByTypeAndPattern)
{
    const std::string d = "/tmp/line/dir";
    RemoveAll(d);
    WriteFile(d + "/file.conf", "");
    WriteFile(d + "/#hidden.conf", "");
    // Makes the folder "sub" as well. "inner" appears in none of the expected lists, as the search
    // does not go into subfolders.
    WriteFile(d + "/sub/inner", "");
    ASSERT_EQ(symlink("file.conf", (d + "/link.conf").c_str()), 0);
    ASSERT_EQ(symlink("nothing", (d + "/dangling.conf").c_str()), 0);
    // Links are followed: link.conf counts as a regular file, and dangling.conf is left out even
    // without a type filter. "#hidden.conf" is listed only when no pattern is given, although it
    // ends in ".conf".
    struct Case {
        const char* pattern;
        int flags;
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, KVLIBC_FILE_ENUM_DIR, {"sub"}},
        {nullptr, KVLIBC_FILE_ENUM_REG, {"#hidden.conf", "file.conf", "link.conf"}},
        {nullptr, 0, {"#hidden.conf", "file.conf", "link.conf", "sub"}},
        {".conf", kSuffix, {"file.conf", "link.conf"}},
        {"FILE", kNoCase | kPrefix, {"file.conf"}},
    };
    for (const auto& c : cases) {
        List names;
        const int n = KVLIBCFileEnumDir(d.c_str(), c.pattern, &names.p, c.flags);
        auto got = names.Items();
        // A folder is read in no fixed order, so the names are sorted before comparing.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(n, static_cast<int>(c.names.size()));
        EXPECT_EQ(got, c.names) << (c.pattern ? c.pattern : "NULL") << " " << c.flags;
    }
    List names;
    EXPECT_EQ(KVLIBCFileEnumDir("/tmp/line/nodir", nullptr, &names.p, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(KVLIBCFileEnumDir(d.c_str(), nullptr, &names.p, -1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(FileTests, ExistCheckDirTouch)
{
    WriteFile("/tmp/line/t/f", "x");
    symlink("f", "/tmp/line/t/lf");
    symlink("gone", "/tmp/line/t/dangling");
    EXPECT_EQ(KVLIBCFileExist("/tmp/line/t/f"), 1);
    EXPECT_EQ(KVLIBCFileExist("/tmp/line/t/lf"), 1);
    // A folder does not count as an existing file, whereas a link to a file does.
    EXPECT_EQ(KVLIBCFileExist("/tmp/line/t"), 0);
    EXPECT_EQ(KVLIBCFileExist(nullptr), 0);
    EXPECT_EQ(KVLIBCFileCheckDir("/tmp/line/t"), 1);
    EXPECT_EQ(KVLIBCFileCheckDir("/tmp/line/t/f"), 0);
    // The root folder and relative paths are refused as parameters, not just answered with 0.
    for (const char* bad : {"/", "tmp/line", "", static_cast<const char*>(nullptr)}) {
        ClearError();
        EXPECT_EQ(KVLIBCFileCheckDir(bad), 0);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }

    // A time far in the past, so that any update by the touch would show.
    const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/line/t/f", old, 0), 0);
    EXPECT_EQ(KVLIBCFileTouch("/tmp/line/t/f"), 0);
    // Touching an existing file leaves its time and content alone; the call only makes sure that
    // the file is there.
    EXPECT_EQ(StatOf("/tmp/line/t/f").st_mtim.tv_sec, 1000000);
    EXPECT_EQ(ReadFile("/tmp/line/t/f"), "x");
    EXPECT_EQ(KVLIBCFileTouch("/tmp/line/t/new"), 0);
    EXPECT_EQ(StatOf("/tmp/line/t/new").st_size, 0);
    EXPECT_EQ(KVLIBCFileTouch("/tmp/line/t"), -1);
    // The link's target must not be created through the link, which the next check confirms.
    EXPECT_EQ(KVLIBCFileTouch("/tmp/line/t/dangling"), -1);
    EXPECT_FALSE(FileExists("/tmp/line/t/gone"));
    EXPECT_EQ(KVLIBCFileTouch(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(FileTemp, NamesCountPerProcessAndTemplatesOpen)
{
    char a[64], b[64];
    ASSERT_EQ(KVLIBCFileTmpName("/tmp/x", a, sizeof a), 0);
    ASSERT_EQ(KVLIBCFileTmpName("/tmp/x", b, sizeof b), 0);
    const std::string prefix = "/tmp/x" + std::to_string(getpid()) + "-";
    ASSERT_EQ(std::string(a).rfind(prefix, 0), 0u);
    ASSERT_EQ(std::string(b).rfind(prefix, 0), 0u);
    // A name is the given prefix, the process id, "-" and a number that grows by one with each
    // call, so two names from one process differ.
    EXPECT_EQ(std::stoi(b + prefix.size()), std::stoi(a + prefix.size()) + 1);
    char small[8] = "junk";
    EXPECT_EQ(KVLIBCFileTmpName("/tmp/x", small, sizeof small), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // On failure the buffer is emptied, so the caller cannot take the old "junk" for a name.
    EXPECT_STREQ(small, "");

    // A writable array: the call replaces the X characters with the name it really opened, and the
    // later read depends on that.
    char tmpl[] = "/tmp/line/tmp.XXXXXX";
    FILE* fp = KVLIBCFileTempfileOpen(tmpl);
    ASSERT_NE(fp, nullptr);
    EXPECT_STRNE(tmpl, "/tmp/line/tmp.XXXXXX");
    EXPECT_GE(fputs("data", fp), 0);
    // Closing writes out what stdio still holds; before that the file could look empty to
    // ReadFile.
    fclose(fp);
    EXPECT_EQ(ReadFile(tmpl), "data");
    char bad[] = "/tmp/line/no-template";
    EXPECT_EQ(KVLIBCFileTempfileOpen(bad), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(KVLIBCFileTempfileOpen(nullptr), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
