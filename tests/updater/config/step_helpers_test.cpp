// The helpers every step shares: shell commands, share lists, line ends,
// result lines and line-by-line file rewrites.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "kvlib_error.h"
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_common.h"

using kivo::test::ClearSyslog;
using kivo::test::FileExists;
using kivo::test::ReadFile;
using kivo::test::SyslogContains;
using kivo::test::SyslogLines;
using kivo::test::WriteFile;

namespace {

bool AnyLineContains(std::string_view text)
{
    for (const auto& l : SyslogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(UPDTExecute, SucceedsOnlyOnANormalExitWithStatusZero)
{
    struct Case {
        const char* cmd;
        int want;
        const char* logged;  // nullptr: nothing logged
    };
    // The logged number is the exit status itself, 200, and not the raw wait status 51200 that
    // holds it in its high byte. 127 is the shell's answer to a program it cannot find. In the
    // last two cases $$ is the shell's own process id, so the shell dies by the signal and leaves
    // no exit status.
    const Case cases[] = {
        {"exit 0", 0, nullptr},
        {"touch /tmp/execute.marker", 0, nullptr},
        {"exit 1", -1, "failed to execute cmd=[exit 1], ret = 1"},
        {"exit 200", -1, "failed to execute cmd=[exit 200], ret = 200"},
        {"/usr/bin/no-such-program", -1, "cmd=[/usr/bin/no-such-program], ret = 127"},
        // A crash is not a success.
        {"kill -KILL $$", -1, "cmd=[kill -KILL $$], killed by signal 9"},
        {"kill -SEGV $$", -1, "cmd=[kill -SEGV $$], killed by signal 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        ClearSyslog();
        EXPECT_EQ(UPDTExecute(c.cmd), c.want);
        if (c.logged) {
            EXPECT_TRUE(SyslogContains(c.logged));
            EXPECT_EQ(KVLIBCErrGet(), ERR_SYSTEM_CALL);
        } else {
            EXPECT_FALSE(SyslogContains("failed to execute"));
        }
    }
    // Proves that a successful command was really run and not merely reported as successful.
    EXPECT_TRUE(FileExists("/tmp/execute.marker"));
}

TEST(UPDTExecute, NullCommandFailsSilently)
{
    ClearSyslog();
    EXPECT_EQ(UPDTExecute(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_FALSE(SyslogContains("UPDTExecute"));
}

TEST(UPDTShareToFolderList, ConvertsWhenTheTextLeavesOneByteSpare)
{
    struct Case {
        const char* shares;
        int size;
        int want;
        const char* out;  // buffer afterwards (it starts as "#####...")
    };
    // The size needed is the converted text plus its terminator plus one spare byte. "a,b" becomes
    // "/a:/b", 5 characters, so 7 is enough and 6 is not; "music,photo" becomes 13 characters and
    // needs 15. Empty items take no room: ",a," fits in 4 just as "a" does.
    const Case cases[] = {
        {"a", 4, 0, "/a"},
        {"a", 3, -1, nullptr},
        {"a,b", 7, 0, "/a:/b"},
        {"a,b", 6, -1, nullptr},
        {"a,b", 5, -1, nullptr},
        {"music,photo", 15, 0, "/music:/photo"},
        {"music,photo", 14, -1, nullptr},
        // Empty items are no share: they must not become the folder "/".
        {"a,,b", 7, 0, "/a:/b"},
        {",a,", 4, 0, "/a"},
        {"a,b,", 7, 0, "/a:/b"},
        {",,", 4, 0, ""},
        // The empty list writes nothing.
        {"", 2, 0, "##"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shares) + " in " + std::to_string(c.size));
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        // Only the first c.size bytes are offered to the function, so text running on past the end
        // would replace this zero.
        buf[c.size] = '\0';  // a guard right after the buffer
        EXPECT_EQ(UPDTShareToFolderList(c.shares, buf, c.size), c.want);
        // The length is bounded by c.size because for the empty list nothing is written, not even
        // a terminator, and the two untouched "##" must come out.
        if (c.out)
            EXPECT_STREQ(std::string(buf, strnlen(buf, c.size)).c_str(), c.out);
        else
            EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(buf[c.size], '\0') << "wrote past the buffer";
    }
}

TEST(UPDTShareToFolderList, RefusesBadArguments)
{
    // The text shows whether a refused call wrote anything. Sizes of 1, 0 and below are refused,
    // at 0 even for the empty list, which would need no room.
    char buf[8] = "keep";
    EXPECT_EQ(UPDTShareToFolderList(nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(UPDTShareToFolderList("a", nullptr, 8), -1);
    EXPECT_EQ(UPDTShareToFolderList("a", buf, 1), -1);
    EXPECT_EQ(UPDTShareToFolderList("", buf, 0), -1);
    EXPECT_EQ(UPDTShareToFolderList("a", buf, -5), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_STREQ(buf, "keep");
}

TEST(UPDTShareToFolderList, LongListAtTheLimit)
{
    // 4095 bytes as the backup steps pass them: 4093 characters fit.
    std::string share(4092, 's');
    // One byte more than is offered, so that index 4095 can hold a guard. The guard is not zero,
    // so even a stray terminator would show.
    std::vector<char> buf(4095 + 1, 0);
    buf[4095] = 'G';
    EXPECT_EQ(UPDTShareToFolderList(share.c_str(), buf.data(), 4095), 0);
    EXPECT_EQ(std::string(buf.data()), "/" + share);
    // Now 4093 letters: with the slash 4094 characters and with the terminator exactly 4095 bytes.
    // That leaves no spare byte, so the call must fail.
    share += 's';
    EXPECT_EQ(UPDTShareToFolderList(share.c_str(), buf.data(), 4095), -1);
    EXPECT_EQ(buf[4095], 'G');
}

TEST(StrChopNewline, CutsAtTheFirstNewline)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Only the newline ends the text: a carriage return before it stays, and whatever follows the
    // first newline is cut off.
    for (const Case& c : {Case{"uuid\n\n", "uuid"}, Case{"a\nb\n", "a"}, Case{"plain", "plain"},
                          Case{"\n", ""}, Case{"", ""}, Case{"x\r\n", "x\r"}}) {
        // A copy, because the cut is made in place and a string literal must not be written to.
        std::string s = c.in;
        StrChopNewline(s.data());
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
    }
    StrChopNewline(nullptr);  // must not crash
}

TEST(UPDTStepLogResult, WritesEachFormAndReturnsTheResult)
{
    struct Case {
        UPDT_RESULT_FORM form;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {UPDT_RESULT_ERR_EQ, -1, "updater_lib:41 StepA, err=-1"},
        {UPDT_RESULT_ERR_COLON, 0, "updater_lib:42 StepB, err: 0"},
        {UPDT_RESULT_RET, -1, "updater_lib:43 StepC, ret: -1"},
        {UPDT_RESULT_RETVAL, 0, "updater_lib:44 StepD, retVal: 0"},
        {UPDT_RESULT_ERR_ZERO, 0, "updater_lib:45 StepE, err = 0"},
        {UPDT_RESULT_PLAIN, 0, "updater_lib:46 StepF"},
    };
    ClearSyslog();
    int line = 41;
    for (const Case& c : cases) {
        // Built before line is counted up in the call below, so number and letter go together: 41
        // gives StepA and 46 gives StepF.
        std::string name = "Step";
        name += static_cast<char>('A' + (line - 41));
        EXPECT_EQ(UPDTStepLogResult(line++, name.c_str(), c.form, c.result), c.result);
    }
    for (const Case& c : cases)
        EXPECT_TRUE(SyslogContains(c.line)) << c.line;
    // The check for StepF above would also accept a line that goes on after the name; the plain
    // form must not append a result.
    EXPECT_FALSE(AnyLineContains("StepF,"));
}

namespace {

using kivo::FileRewrite;
using kivo::updt::LineRewrite;
using kivo::updt::RewriteFileLines;

struct stat StatOf(const char* path)
{
    struct stat st {};
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st;
}

// Replaces "old" lines by "new" ones and drops "gone" lines.
LineRewrite ReplaceOld()
{
    // The return value of onLine decides what happens to the line: 0 keeps it, 1 means it has been
    // dealt with, so it is replaced by what was written to out or dropped if nothing was, and -1
    // makes the rewrite fail.
    LineRewrite how;
    how.onLine = [](std::string_view line, FileRewrite& out) -> int {
        if (line.starts_with("gone"))
            return 1;
        if (!line.starts_with("old"))
            return 0;
        return out.Write("new\n") ? 1 : -1;
    };
    return how;
}

}  // namespace

TEST(RewriteFileLines, FiltersLinesAndKeepsOwnerAndMode)
{
    const char* path = "/tmp/rewrite.conf";
    WriteFile(path, "# head\nold=1\nkeep=2\ngone\nlast", 04640);
    ASSERT_EQ(chown(path, 12, 34), 0);
    // A change of owner can clear the set-user-ID bit, so the mode is set again after chown.
    ASSERT_EQ(chmod(path, 04640), 0);
    // The result counts changed lines, here one replaced and one dropped. The last line has no
    // newline and must not gain one.
    EXPECT_EQ(RewriteFileLines(path, ReplaceOld()), 2);
    EXPECT_EQ(ReadFile(path), "# head\nnew\nkeep=2\nlast");
    struct stat st = StatOf(path);
    EXPECT_EQ(st.st_mode & 07777, 04640u);
    EXPECT_EQ(st.st_uid, 12u);
    EXPECT_EQ(st.st_gid, 34u);
}

TEST(RewriteFileLines, NothingToChangeLeavesTheFileAlone)
{
    // A step run a second time finds its work done and must not touch the file.
    const char* path = "/tmp/rewrite-done.conf";
    WriteFile(path, "new\nkeep=2\n");
    struct stat before = StatOf(path);
    EXPECT_EQ(RewriteFileLines(path, ReplaceOld()), 0);
    struct stat after = StatOf(path);
    // The same inode shows that the file was not exchanged for a new one with equal content.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(path), "new\nkeep=2\n");
}

TEST(RewriteFileLines, AppendsAtTheEndAndSetsTheGivenOwnership)
{
    const char* path = "/tmp/rewrite-secrets";
    WriteFile(path, "user:x", 0600);
    LineRewrite how;
    // Starts as true so that the false expected below can only come from the callback.
    bool sawEnd = true;
    how.onEnd = [&](FileRewrite& out, bool lastLineEnded) -> int {
        sawEnd = lastLineEnded;
        return out.Write(lastLineEnded ? "admin:y\n" : "\nadmin:y\n") ? 1 : -1;
    };
    ASSERT_EQ(chown(path, 7, 8), 0);
    how.ownership = kivo::updt::FileOwnership{0640, 0, 25};
    EXPECT_EQ(RewriteFileLines(path, how), 1);
    EXPECT_FALSE(sawEnd);
    EXPECT_EQ(ReadFile(path), "user:x\nadmin:y\n");
    struct stat st = StatOf(path);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 25u);

    // Only the mode given: owner and group stay; `always` applies it even
    // when no line changes.
    ASSERT_EQ(chown(path, 7, 8), 0);
    LineRewrite modeOnly;
    modeOnly.ownership = kivo::updt::FileOwnership{0644};
    modeOnly.always = true;
    EXPECT_EQ(RewriteFileLines(path, modeOnly), 0);
    st = StatOf(path);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 7u);
    EXPECT_EQ(st.st_gid, 8u);
    EXPECT_EQ(ReadFile(path), "user:x\nadmin:y\n");
}

TEST(RewriteFileLines, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    const char* path = "/tmp/rewrite-fail/app.conf";
    WriteFile(path, "old=1\nbad\n");
    LineRewrite how = ReplaceOld();
    // Taken out by value first, because onLine is overwritten next; a lambda reaching back through
    // how would call itself.
    auto inner = how.onLine;
    how.onLine = [inner](std::string_view line, FileRewrite& out) -> int {
        if (line.starts_with("bad")) {
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        return inner(line, out);
    };
    // The bad line comes second, after the replacement for the first has been written to the
    // output, so a half-made result has to be thrown away. The error code set in the callback must
    // reach the caller.
    EXPECT_EQ(RewriteFileLines(path, how), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
    EXPECT_EQ(ReadFile(path), "old=1\nbad\n");
    std::string left;
    // The -A option also lists names that begin with a dot, so a hidden leftover would show.
    EXPECT_EQ(kivo::test::Run("ls -A /tmp/rewrite-fail", &left), 0);
    EXPECT_EQ(left, "app.conf\n");

    EXPECT_EQ(RewriteFileLines("/tmp/rewrite-fail/missing.conf", ReplaceOld()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_FALSE(FileExists("/tmp/rewrite-fail/missing.conf"));
    EXPECT_EQ(RewriteFileLines("/tmp/rewrite-fail", ReplaceOld()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(RewriteFileLines(nullptr, ReplaceOld()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}
