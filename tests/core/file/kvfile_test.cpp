/*
 * Checks reading, changing and removing key=value lines, by writing a small file under /tmp/kv,
 * making a call and comparing the result, the recorded error code and the bytes left in the file.
 * Lookups return the value's size with its NUL, 0 when there is no value and -1 on failure.
 * Writers return how many changes they made, and a refused or needless change must leave the file
 * as it was. The error code outlives a call, so tests clear it first where an old code could
 * mislead them.
 */
#include <cstring>
#include <syslog.h>

#include <string>
#include <unordered_map>

#include "file_test_util.h"
#include "kivo_cxx/key_values.h"

using namespace kivo::test;

namespace {

// Comment lines, blanks, quotes, a key written twice, an empty value, a line
// without "=" and one that begins with "=".
const char* kSettings =
    "# a=9\n"
    ";a=8\n"
    "  a = 1  \n"
    "a=22\n"
    "q=\" x y \"\n"
    "e=\n"
    "e=late\n"
    "nokey\n"
    "=lead=7\n"
    "tab\t=\tv\r\n"
    "last=end";

// One lookup in kSettings. The result counts the closing NUL, so "22" gives 3, and 0 stands for
// both a missing key and an empty value.
struct GetCase {
    const char* key;
    int flags;
    int result;
    const char* value;  // nullptr: the buffer stays as it was
};

TEST(KeyValueGet, ReadsTrimmedValueOfFirstOrLastLine)
{
    WriteFile("/tmp/kv/get.conf", kSettings);
    const GetCase cases[] = {
        {"a", 0, 2, "1"},          // comments never match, blanks trimmed
        {"a", KVLIBC_FILE_KEY_LAST, 3, "22"},
        {"q", 0, 6, " x y "},      // quotes removed, blanks inside kept
        {"e", 0, 0, nullptr},      // first line decides, even when empty
        {"e", KVLIBC_FILE_KEY_LAST, 5, "late"},
        {"nokey", 0, 0, nullptr},  // a line without "=" has no value
        {"lead", 0, 2, "7"},       // keyed by the field after a leading "="
        {"tab", 0, 2, "v"},        // tab and CR trimmed
        {"last", 0, 4, "end"},     // last line without a line end
        {"missing", 0, 0, nullptr},
        {"#", 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Filled anew for each case, so that a lookup without a value can be seen to write
        // nothing.
        char buf[32] = "untouched";
        ClearError();
        EXPECT_EQ(KVLIBCFileGetKeyValue("/tmp/kv/get.conf", c.key, buf, sizeof buf, c.flags), c.result)
            << c.key << " flags " << c.flags;
        EXPECT_STREQ(buf, c.value ? c.value : "untouched") << c.key;
        // An empty value is reported as not found as well: "e" is in the file, yet its first line
        // gives 0 and ERR_NOT_FOUND.
        EXPECT_EQ(KVLIBCErrGet(), c.result == 0 ? ERR_NOT_FOUND : 0) << c.key;
    }
}

// One pass over the file answers every key as a lookup of it does: each key
// read has the lookup's value, and each key the lookup finds was read.
TEST(KeyValueGet, AllKeysInOnePassAnswerAsTheLookup)
{
    WriteFile("/tmp/kv/all.conf", kSettings);
    std::unordered_map<std::string, std::string> values;
    ASSERT_EQ(kivo::ReadKeyValues("/tmp/kv/all.conf", values), 0);
    // Besides real keys, the list has texts that occur only in comment lines, and the empty key,
    // which neither way of reading may answer with a value.
    for (const char* key : {"a", "q", "e", "nokey", "lead", "tab", "last", "missing", "#", "# a", ";a", ""}) {
        char buf[32] = "";
        const int r = KVLIBCFileGetKeyValue("/tmp/kv/all.conf", key, buf, sizeof buf, 0);
        const auto it = values.find(key);
        // Absent and empty count as equal here, because the lookup returns 0 for both.
        EXPECT_EQ(it == values.end() ? "" : it->second, r > 0 ? buf : "") << key;
    }
    // The other direction: a key that the single pass picked up but the list above does not name
    // would go unnoticed without this loop.
    for (const auto& [key, value] : values) {
        char buf[32] = "";
        EXPECT_EQ(KVLIBCFileGetKeyValue("/tmp/kv/all.conf", key.c_str(), buf, sizeof buf, 0) > 0 ? buf : "", value)
            << key;
    }
    // The comparisons above would also hold if both ways took the last line, "22"; this fixes the
    // first one.
    EXPECT_EQ(values.at("a"), "1");
    EXPECT_EQ(kivo::ReadKeyValues("/tmp/kv/none.conf", values), -1);
    EXPECT_EQ(KVLIBCErrGet(), [] {
        KVLIBCFileGetKeyValue("/tmp/kv/none.conf", "a", nullptr, 0, 0);
        return KVLIBCErrGet();
    }());
}

TEST(KeyValueGet, BufferSizeIsCheckedAgainstValueWithNul)
{
    WriteFile("/tmp/kv/size.conf", "k=\"abcd\"\n");
    char buf[8] = "old";
    // "abcd" needs 5 bytes with its NUL, so a buffer of 5 is just enough and one of 4 fails. The
    // quotes in the file do not count.
    EXPECT_EQ(KVLIBCFileGetKeyValue("/tmp/kv/size.conf", "k", buf, 5, 0), 5);
    EXPECT_STREQ(buf, "abcd");
    strcpy(buf, "old");
    EXPECT_EQ(KVLIBCFileGetKeyValue("/tmp/kv/size.conf", "k", buf, 4, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    // Nothing is cut to fit: after the failure the caller still has its old text.
    EXPECT_STREQ(buf, "old");
    // A size query copies nothing.
    EXPECT_EQ(KVLIBCFileGetKeyValue("/tmp/kv/size.conf", "k", nullptr, 0, 0), 5);
}

TEST(KeyValueGet, Failures)
{
    WriteFile("/tmp/kv/fail.conf", "k=v\n");
    char buf[8];
    struct Case {
        const char* file;
        const char* key;
        // Null is refused here because cb is 8. Null together with size 0 is a valid size query.
        char* out;
        int cb;
        int flags;
        int code;
    } cases[] = {
        {nullptr, "k", buf, 8, 0, ERR_BAD_PARAMETERS},
        {"/tmp/kv/fail.conf", nullptr, buf, 8, 0, ERR_BAD_PARAMETERS},
        {"/tmp/kv/fail.conf", "k", buf, 8, -1, ERR_BAD_PARAMETERS},
        {"/tmp/kv/fail.conf", "k", nullptr, 8, 0, ERR_BAD_PARAMETERS},
        {"/tmp/kv/none.conf", "k", buf, 8, 0, ERR_OPEN_FAILED},
        {"/tmp/kv", "k", buf, 8, 0, ERR_OPEN_FAILED},  // a directory
    };
    for (const auto& c : cases) {
        ClearError();
        EXPECT_EQ(KVLIBCFileGetKeyValue(c.file, c.key, c.out, c.cb, c.flags), -1);
        EXPECT_EQ(KVLIBCErrGet(), c.code);
    }
}

// The text before "=" is kept with its blanks, so "  a = 1" becomes "  a =2": the blank after the
// key was there already, the one before the value is gone. The later "a=3" is dropped, as a second
// line for the key would answer a lookup of the last one. The comment line stays.
TEST(KeyValueSet, ReplacesFirstLineKeepingKeyAsWrittenAndDropsLaterOnes)
{
    WriteFile("/tmp/kv/set.conf", "  a = 1\n#a=0\nb=1\na=3\n");
    EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/set.conf", "a", "2", SZ_KVLIBC_FILE_PAIR_FORMAT), 1);
    EXPECT_EQ(ReadFile("/tmp/kv/set.conf"), "  a =2\n#a=0\nb=1\n");
    EXPECT_TRUE(Leftovers("/tmp/kv", "set.conf").empty());
}

TEST(KeyValueSet, FormatWithABlankBeforeTheSeparatorKeepsOneBlank)
{
    WriteFile("/tmp/kv/blank.conf", "  dir = /a\ndir2= /b\n");
    // The format brings a blank of its own. Added to the one already after the key it would widen
    // the gap on each run, so the same change is made three times and the text must stay the same.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/blank.conf", "dir", "/c", "%s = %s\n"), 1);
        EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/blank.conf", "dir2", "/d", "%s = %s\n"), 1);
        EXPECT_EQ(ReadFile("/tmp/kv/blank.conf"), "  dir = /c\ndir2 = /d\n") << run;
    }
}

// The file ends without a line end, so one has to be written before the new pair; otherwise the
// result would be "b=1c=..." on a single line.
TEST(KeyValueSet, AppendsNewKeyOnALineOfItsOwn)
{
    WriteFile("/tmp/kv/append.conf", "b=1");
    EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/append.conf", "c", "x y",
                                    SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED), 1);
    EXPECT_EQ(ReadFile("/tmp/kv/append.conf"), "b=1\nc=\"x y\"\n");
    char buf[16];
    EXPECT_EQ(KVLIBCFileGetKeyValue("/tmp/kv/append.conf", "c", buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "x y");
    // A last line replaced by the writer gets its line end.
    WriteFile("/tmp/kv/append.conf", "c=1");
    EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/append.conf", "c", "2", nullptr), 1);
    // This second call would glue "d=3" to the line before it if the replaced line had been left
    // without its end.
    EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/append.conf", "d", "3", nullptr), 1);
    EXPECT_EQ(ReadFile("/tmp/kv/append.conf"), "c=2\nd=3\n");
}

TEST(KeyValueSet, CreatesMissingFileWithCreationMode)
{
    RemoveAll("/tmp/kv/new.conf");
    // A fixed mask makes the expected mode independent of the shell that runs the tests. The old
    // mask is put back right after the call, as it belongs to the whole process.
    const mode_t mask = umask(022);
    EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/new.conf", "k", "v", nullptr), 1);
    umask(mask);
    EXPECT_EQ(ReadFile("/tmp/kv/new.conf"), "k=v\n");
    // The mask 07777 drops the file type bits but keeps the set-id and sticky bits in the
    // comparison.
    EXPECT_EQ(StatOf("/tmp/kv/new.conf").st_mode & 07777, 0644u);
    // A folder that does not exist cannot take the file.
    ClearError();
    EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/no/dir.conf", "k", "v", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

// Text that would add a line, a key or another conversion never reaches the file.
TEST(KeyValueSet, RefusesLineBreaksBadKeysAndFormats)
{
    const std::string before = "a=1\n";
    WriteFile("/tmp/kv/refuse.conf", before);
    // One refused call. A null format selects the default, so those cases fail because of the key
    // or value alone. With "1\nroot_pw=x" the text after the line break would become a setting of
    // its own. Bad keys and values give ERR_BAD_PARAMETERS, bad formats ERR_BAD_FORMAT.
    struct Case {
        const char* key;
        const char* value;
        const char* format;
        int code;
    } cases[] = {
        {"a", "1\nroot_pw=x", nullptr, ERR_BAD_PARAMETERS},
        {"a", "1\r", nullptr, ERR_BAD_PARAMETERS},
        {"a\nb", "1", nullptr, ERR_BAD_PARAMETERS},
        {"", "1", nullptr, ERR_BAD_PARAMETERS},
        {"a=b", "1", nullptr, ERR_BAD_PARAMETERS},  // would set key a
        {" a", "1", nullptr, ERR_BAD_PARAMETERS},   // keys that would not read back as
        {"\"a\"", "1", nullptr, ERR_BAD_PARAMETERS}, // themselves, and would be added
        {"#a", "1", nullptr, ERR_BAD_PARAMETERS},   // again on every call
        {"a", nullptr, nullptr, ERR_BAD_PARAMETERS},
        {"a", "1", "%s:%s\n", ERR_BAD_FORMAT},
        {"a", "1", "%s=%s", ERR_BAD_FORMAT},
        {"a", "1", "%s=%d\n", ERR_BAD_FORMAT},
        {"a", "1", "%s=%s%n\n", ERR_BAD_FORMAT},
        {"a", "1", "%s=%s\n%s\n", ERR_BAD_FORMAT},
        {"a", "1", "%s=%s\nx=1\n", ERR_BAD_FORMAT},
        {"a", "1", "%s=100%%%s\n", ERR_BAD_FORMAT},
    };
    for (const auto& c : cases) {
        ClearError();
        EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp/kv/refuse.conf", c.key, c.value, c.format), -1)
            << (c.format ? c.format : c.value ? c.value : "");
        EXPECT_EQ(KVLIBCErrGet(), c.code);
    }
    // The loop ran on one file without writing it anew, so this covers all the refused calls
    // together.
    EXPECT_EQ(ReadFile("/tmp/kv/refuse.conf"), before);
    EXPECT_TRUE(Leftovers("/tmp/kv", "refuse.conf").empty());
}

TEST(KeyValueSet, RefusesDirectory)
{
    ClearError();
    EXPECT_EQ(KVLIBCFileSetKeyValue("/tmp", "a", "1", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

// Unlike a set, which keeps one line, a removal takes all of them: "a=1" and " a =3" go, giving 2.
// Blanks around the key do not hide it, and both kinds of comment line stay.
TEST(KeyValueRemove, DropsEveryLineOfKeyButComments)
{
    WriteFile("/tmp/kv/rm.conf", "#a=1\na=1\n;a=2\nb=2\n a =3\n");
    EXPECT_EQ(KVLIBCFileRemoveKey("/tmp/kv/rm.conf", "a"), 2);
    EXPECT_EQ(ReadFile("/tmp/kv/rm.conf"), "#a=1\n;a=2\nb=2\n");
}

TEST(KeyValueRemove, AbsentKeyLeavesFileUntouched)
{
    WriteFile("/tmp/kv/rm-none.conf", "b=2\n");
    // Inode and time are compared as well as the result: a replaced file would show another inode,
    // and a write in place another modification time.
    const struct stat before = StatOf("/tmp/kv/rm-none.conf");
    ClearError();
    EXPECT_EQ(KVLIBCFileRemoveKey("/tmp/kv/rm-none.conf", "a"), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    const struct stat after = StatOf("/tmp/kv/rm-none.conf");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(Leftovers("/tmp/kv", "rm-none.conf").empty());
    ClearError();
    // A missing file is a failure with -1, while a missing key in a readable file is 0.
    EXPECT_EQ(KVLIBCFileRemoveKey("/tmp/kv/rm-missing.conf", "a"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST(KeyValueSetKeys, ReplacesDropsAndAppendsInOneRewrite)
{
    WriteFile("/tmp/kv/keys.conf", "a=1\nb=2\na=3\n#c=0\n  \nd=4");
    Hash set{{"a", "10"}, {"c", "30"}};
    // Only the keys matter for removal; the values are left empty. "zz" is not in the file and
    // adds nothing to the result of 3.
    Hash remove{{"b", ""}, {"zz", ""}};
    // a replaced (first line only), b dropped, c appended after the unended last line.
    EXPECT_EQ(KVLIBCFileSetKeys("/tmp/kv/keys.conf", set.p, remove.p, nullptr), 3);
    // "a=3" survives here, whereas setting a single key drops later lines. "#c=0" is a comment and
    // does not count as c, so c is appended.
    EXPECT_EQ(ReadFile("/tmp/kv/keys.conf"), "a=10\na=3\n#c=0\n  \nd=4\nc=30\n");
    // Applied keys leave their hash; what was not applied stays.
    EXPECT_EQ(set.p->nItems, 0);
    EXPECT_EQ(remove.p->nItems, 1);
    EXPECT_EQ(remove.Get("zz"), "");
}

TEST(KeyValueSetKeys, CreatesMissingFileAndRefusesBadPairs)
{
    RemoveAll("/tmp/kv/keys-new.conf");
    Hash set{{"k", "v w"}};
    EXPECT_EQ(KVLIBCFileSetKeys("/tmp/kv/keys-new.conf", set.p, nullptr,
                                SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED), 1);
    EXPECT_EQ(ReadFile("/tmp/kv/keys-new.conf"), "k=\"v w\"\n");
    EXPECT_EQ(StatOf("/tmp/kv/keys-new.conf").st_mode & 07777, 0644u);

    // One good pair and one with a line break in its value. The call must refuse both, or the file
    // would be left half changed.
    Hash bad{{"k", "x"}, {"j", "1\nk=evil"}};
    ClearError();
    EXPECT_EQ(KVLIBCFileSetKeys("/tmp/kv/keys-new.conf", bad.p, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // The old value of k shows that the good pair was not written either.
    EXPECT_EQ(ReadFile("/tmp/kv/keys-new.conf"), "k=\"v w\"\n");
    // An empty hash changes nothing and creates nothing.
    Hash none;
    EXPECT_EQ(KVLIBCFileSetKeys("/tmp/kv/keys-none.conf", none.p, nullptr, nullptr), 0);
    EXPECT_FALSE(FileExists("/tmp/kv/keys-none.conf"));
}

// The last argument is a set of separators, so "a=1" and "b : 2" are both split. Without a list of
// wanted keys the later line wins; with a list the first one does.
TEST(KeyValueGetKeys, ReadsAllOrWantedKeys)
{
    WriteFile("/tmp/kv/getkeys.conf", "a=1\n#b=0\nb : 2\nc=3\na=4\nnosep\n");
    {
        Hash all;
        // Four lines have a usable pair, but a occurs twice, so 3 keys are counted.
        EXPECT_EQ(KVLIBCFileGetKeys("/tmp/kv/getkeys.conf", nullptr, &all.p, "=:"), 3);
        EXPECT_EQ(all.Get("a"), "4");  // later line wins
        EXPECT_EQ(all.Get("b"), "2");
        EXPECT_EQ(all.Get("#b"), "<absent>");
        EXPECT_EQ(all.Get("nosep"), "<absent>");
    }
    {
        List wanted{"a", "b"};
        Hash some{{"old", "x"}};
        // The result is the size of the hash after the call: "old", which was there before, and
        // the two wanted keys.
        EXPECT_EQ(KVLIBCFileGetKeys("/tmp/kv/getkeys.conf", wanted.p, &some.p, "=:"), 3);
        EXPECT_EQ(some.Get("a"), "1");  // wanted keys come from their first line
        EXPECT_EQ(some.Get("c"), "<absent>");
        // The list of wanted keys is left complete, unlike the hashes given to KVLIBCFileSetKeys.
        EXPECT_EQ(wanted.Items(), (std::vector<std::string>{"a", "b"}));
    }
    Hash h;
    ClearError();
    EXPECT_EQ(KVLIBCFileGetKeys("/tmp/kv/getkeys.conf", nullptr, &h.p, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCFileGetKeys("/tmp/kv/none.conf", nullptr, &h.p, "="), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

TEST(KeyValueGetPair, ReadsEveryPairSkippingComments)
{
    WriteFile("/tmp/kv/pair.conf", "a = \"x\"\n;a=0\nnopair\n= novalue\nb=\nb = c = d\n");
    Hash h;
    // Of six lines only a and b remain: the comment, the line without "=" and the one without a
    // key are skipped, and the two lines for b make one entry.
    EXPECT_EQ(KVLIBCFileGetPair("/tmp/kv/pair.conf", &h.p), 2);
    EXPECT_EQ(h.Get("a"), "x");
    // Only the first "=" splits the line; the second belongs to the value.
    EXPECT_EQ(h.Get("b"), "c = d");
    EXPECT_EQ(KVLIBCFileGetPair("/tmp/kv/none.conf", &h.p), -1);
}

// The last argument is returned when the key is absent or its value empty, so a caller can tell
// that from a plain mismatch, which gives 0.
TEST(KeyValueCheck, ComparesIgnoringCaseOrFallsBack)
{
    WriteFile("/tmp/kv/check.conf", "on=YES\nempty=\n");
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/tmp/kv/check.conf", "on", "yes", 7), 1);
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/tmp/kv/check.conf", "on", "no", 7), 0);
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/tmp/kv/check.conf", "empty", "yes", 7), 7);
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/tmp/kv/check.conf", "absent", "yes", -3), -3);
    // The fallback does not apply when the file cannot be opened: the result is 0, not 7.
    EXPECT_EQ(KVLIBCFileCheckKeyValue("/tmp/kv/none.conf", "on", "yes", 7), 0);
    EXPECT_EQ(KVLIBCFileCheckKeyValue(nullptr, "on", "yes", 7), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(KeyValueFormat, OnlyTwoStringsAroundAnEqualsSignAndALineEnd)
{
    // Null is accepted and means the default format. Quotes, a leading tab and blanks around "="
    // may be added, but a width as in "%5s", a third conversion, a carriage return or a second
    // line end is refused.
    struct Case {
        const char* format;
        int ok;
    } cases[] = {
        {nullptr, 1},           {"%s=\"%s\"\n", 1}, {"%s=%s\n", 1},   {"\t%s = %s\n", 1},
        {"%s:%s\n", 0},         {"%s=%s", 0},       {"%s%s=\n", 0},   {"=%s%s\n", 0},
        {"%s=%s\n\n", 0},       {"%s=%x\n", 0},     {"%s=%s %p\n", 0}, {"%s=%5s\n", 0},
        {"%s=%s\r\n", 0},       {"%s=%s%\n", 0},    {"", 0},
    };
    for (const auto& c : cases) {
        ClearError();
        EXPECT_EQ(KVLIBCFileCheckFormat(c.format), c.ok) << (c.format ? c.format : "NULL");
        EXPECT_EQ(KVLIBCErrGet(), c.ok ? 0 : ERR_BAD_FORMAT);
    }
}

TEST(KeyValueLineKeyMatch, SplitsLineInPlace)
{
    // A writable array, because a match puts a NUL in place of "=". The blanks around the key are
    // ignored when comparing but stay in the buffer, so " k " is left.
    char line[] = " k = v\n";
    EXPECT_EQ(KVLIBCFileLineKeyMatch(line, "k"), 1);
    EXPECT_STREQ(line, " k ");
    char comment[] = "#k=v";
    // A line that begins with "#" does not match even when the key asked for has the "#" too.
    EXPECT_EQ(KVLIBCFileLineKeyMatch(comment, "#k"), 0);
    char other[] = "kk=v";
    // The whole key is compared, so "k" does not match "kk".
    EXPECT_EQ(KVLIBCFileLineKeyMatch(other, "k"), 0);
    EXPECT_EQ(KVLIBCFileLineKeyMatch(nullptr, "k"), 0);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
