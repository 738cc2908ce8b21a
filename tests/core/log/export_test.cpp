/*
 * Exports log files to text and checks the lines, the result code and the header afterwards. Rec()
 * and WriteLog() build a log byte by byte, so a test can place head, tail, stale bytes and damage
 * where it wants them, and ExportLines() runs the export and splits its output. The header matters
 * as much as the text, since an export that meets a damaged record writes a new tail into the log
 * it reads. The expected lines from Line() hold only for records stamped kT and for the UTC zone
 * set by LogTest.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "log_test_util.h"

using namespace kivo::test;

namespace {

constexpr uint32_t kT = 1704164645;  // 2024-01-02 03:04:05 UTC

std::string Rec(const std::string& user, uint16_t level, uint32_t event,
                const std::vector<std::string>& args, uint32_t t = kT)
{
    return RecordBytes(user, level, t, event, args);
}

// An expected line: level number, level text, time, source, user and event text, parted by tabs.
// The time is fixed, so a record made with another t would not match.
std::string Line(int level, const char* levelText, const std::string& user, const std::string& text)
{
    return std::to_string(level) + "\t" + levelText + "\t2024/01/02 03:04:05\t" +
           program_invocation_short_name + "\t" + user + "\t" + text;
}

}  // namespace

TEST_F(LogTest, ExportPrintsOneLinePerRecordInTheLanguage)
{
    // Level 5 has no text of its own in the fixture's events, so it is shown as "Other", the text
    // stored under 11000000.
    const std::string area = Rec("admin", 1, kLogin, {"admin", "pc"}) +
                             Rec("SYSTEM", 3, kBackup, {"daily"}) +
                             Rec("", 5, kCopy, {"/a", "/b", "full", "(28)"}) +
                             Rec("guest", 2, kLogin, {"guest", "tv"});
    WriteLog(kSysLog, 16, 16 + static_cast<int32_t>(area.size()), area);
    int r = -1;
    EXPECT_EQ(ExportLines(kSysLog, "enu", &r),
              (std::vector<std::string>{
                  Line(1, "Info", "admin", "User admin logged in from pc"),
                  Line(3, "Error", "SYSTEM", "Backup daily finished"),
                  Line(5, "Other", "", "Copy of /a to /b failed: full (28)"),
                  Line(2, "Warning", "guest", "User guest logged in from tv"),
              }));
    EXPECT_EQ(r, 0);
    ASSERT_EQ(KIVOLogFileExport(kSysLog, "/tmp/logtest/new.txt", "enu"), 0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/logtest/new.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing to repair: the header is as it was.
    EXPECT_EQ(ReadHeader(kSysLog).tail, 16 + static_cast<int32_t>(area.size()));

    // Texts used by the English export may still be cached; dropping them makes the German export
    // start from the text files.
    kivo::core::log::DropEventCache();
    const auto ger = ExportLines(kSysLog, "ger");
    ASSERT_EQ(ger.size(), 3u);  // the copy event has no German text
    // The German file says "Informationen", 13 characters; the exported line is expected to carry
    // the first 11 of them.
    EXPECT_EQ(ger[0], Line(1, "Information", "admin", "Benutzer admin angemeldet von pc"));
    EXPECT_TRUE(SyslogContains(
        "Can not get the log szEvent id = 11100003, szLang = ger, szArg1 = [/a], szArg2 = [/b], "
        "szArg3 = [full], szArg4 = [(28)], szSource = " +
        std::string(program_invocation_short_name)));
}

TEST_F(LogTest, ExportOfAWrappedLogFollowsTheRing)
{
    // 16: newest two; then stale bytes; then the oldest two and an end marker.
    const std::string a = Rec("u", 1, kBackup, {"1"}), b = Rec("u", 1, kBackup, {"2"}),
                      c = Rec("u", 1, kBackup, {"3"}), d = Rec("u", 1, kBackup, {"4"});
    const std::string area = c + d + std::string(40, 'z') + a + b + std::string(2, '\0');
    // A tail below the head marks the log as wrapped. If each record took 50 bytes, tail would be
    // 116 and head 156: reading runs from 156 to the end marker, then from 16 up to 116, and never
    // touches the 40 stale bytes between.
    const int32_t head = 16 + static_cast<int32_t>(c.size() + d.size() + 40);
    const int32_t tail = 16 + static_cast<int32_t>(c.size() + d.size());
    WriteLog(kSysLog, head, tail, area);
    std::vector<std::string> texts;
    for (const auto& l : ExportLines(kSysLog))
        texts.push_back(TextColumn(l));
    EXPECT_EQ(texts, (std::vector<std::string>{"Backup 1 finished", "Backup 2 finished",
                                               "Backup 3 finished", "Backup 4 finished"}));
    // Without an end marker the first run ends with the file.
    WriteLog(kSysLog, head, tail, area.substr(0, area.size() - 2));
    EXPECT_EQ(ExportLines(kSysLog).size(), 4u);
}

TEST_F(LogTest, DamagedRecordEndsTheExportAndTheTailMovesToIt)
{
    const std::string r = Rec("u", 1, kBackup, {"ok"});
    const int32_t n = static_cast<int32_t>(r.size());
    const std::string stale(10, 'z'), marker(2, '\0');
    // Overwrites the length field of the record at offset at in a copy of the area. Offsets here
    // count from the end of the header, so the same place in the file, and in newTail, is 16
    // higher.
    auto damaged = [&](std::string area, size_t at, uint16_t total) {
        kivo::core::log::Store16(area.data() + at, total);
        return area;
    };
    struct Case {
        const char* what;
        int32_t head, tail;
        std::string area;
        size_t lines;
        const char* logged;
        int32_t newTail;
    };
    // The lengths probe both ends: 1, 7 and 23 are less than the 24 bytes of fixed fields, n + 1
    // reaches one byte past the tail, and 0 is an end marker only in a wrapped first run. In
    // "wrapped, first run" the new tail lies above the head, so the log stops being wrapped and
    // the record at 16 drops out of it. In "wrapped, second run" the tail stays below the head,
    // and one record of each run survives.
    const Case cases[] = {
        {"third record of 1 byte", 16, 16 + 4 * n, damaged(r + r + r + r, 2 * n, 1), 2,
         "Log format error line118", 16 + 2 * n},
        {"record shorter than its fields", 16, 16 + 3 * n, damaged(r + r + r, n, 23), 1,
         "Log format error line118", 16 + n},
        {"record running past the tail", 16, 16 + 2 * n, damaged(r + r + r, n, n + 1), 1,
         "Log format error line118", 16 + n},
        {"zero inside an unwrapped run", 16, 16 + 3 * n, damaged(r + r + r, n, 0), 1,
         "Log format error line118", 16 + n},
        // Wrapped: the second run at 16, stale bytes, the first run and its end marker.
        {"wrapped, first run", 16 + n + 10, 16 + n,
         damaged(r + stale + r + r + marker, 2 * n + 10, 1), 1, "Log format error line153",
         16 + 2 * n + 10},
        {"wrapped, second run", 16 + 2 * n + 10, 16 + 2 * n, damaged(r + r + stale + r + marker, n, 7),
         2, "Log format error line193", 16 + n},
    };
    for (const Case& c : cases) {
        WriteLog(kSysLog, c.head, c.tail, c.area);
        // The cases share messages, so one logged by an earlier case would hide that this one
        // logged nothing.
        ClearSyslog();
        int result = -1;
        EXPECT_EQ(ExportLines(kSysLog, "enu", &result).size(), c.lines) << c.what;
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_TRUE(SyslogContains(c.logged)) << c.what;
        const Header h = ReadHeader(kSysLog);
        EXPECT_EQ(h.head, c.head) << c.what;
        EXPECT_EQ(h.tail, c.newTail) << c.what;
        // What remains reads cleanly and a writer carries on from it.
        EXPECT_EQ(ExportLines(kSysLog).size(), c.lines) << c.what;
        // Appending proves that the moved tail is a usable place to write. Only the last line is
        // compared, not how many older records are still there.
        ASSERT_EQ(KIVOLogRecordAppend(kSysLog, "u", 1, kBackup, "next", "", "", ""), 0) << c.what;
        const auto after = ExportLines(kSysLog);
        ASSERT_FALSE(after.empty()) << c.what;
        EXPECT_EQ(TextColumn(after.back()), "Backup next finished") << c.what;
    }
}

TEST_F(LogTest, ExportFailures)
{
    ClearError();
    EXPECT_EQ(KIVOLogFileExport(kSysLog, "/tmp/logtest/out", "enu"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SUCH_FILE);
    EXPECT_TRUE(SyslogContains("Kivotera log file /var/log/kivosys.log not exist"));

    const std::string r = Rec("u", 1, kBackup, {"ok"});
    WriteLog(kSysLog, 16, 16 + static_cast<int32_t>(r.size()), r);
    // Putting a file inside makes the output path a directory, which cannot be opened for writing;
    // 21 is EISDIR on Linux.
    WriteFile("/tmp/logtest/dir/keep", "");
    EXPECT_EQ(KIVOLogFileExport(kSysLog, "/tmp/logtest/dir", "enu"), -1);
    EXPECT_TRUE(SyslogContains("output log file open failed [21]."));

    // An unwrapped log whose first record is empty has nothing to show.
    WriteLog(kSysLog, 16, 16 + static_cast<int32_t>(r.size()), std::string(r.size(), '\0'));
    // result starts at 0 so that the -1 must come from the export. A zero length further on in an
    // unwrapped run ends the export with success and repairs the tail; as the very first record it
    // is an error.
    int result = 0;
    EXPECT_TRUE(ExportLines(kSysLog, "enu", &result).empty());
    EXPECT_EQ(result, -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT);
}

// A writer makes the file before it takes the lock and writes the header:
// an export that locks the file between the two finds a log with no record
// yet, which is no failure.
TEST_F(LogTest, AFileAWriterHasJustMadeExportsNoRecord)
{
    // The two states are an empty file and one with only the 4 magic bytes, both shorter than the
    // 16-byte header. The append that follows must complete the header itself, or its record could
    // not be exported.
    for (const std::string& born : {std::string(), std::string(KIVO_LOG_MAGIC, 4)}) {
        WriteFile(kSysLog, born);
        ClearError();
        int result = -1;
        EXPECT_TRUE(ExportLines(kSysLog, "enu", &result).empty()) << born.size();
        EXPECT_EQ(result, 0) << born.size() << " bytes: error " << KVLIBCErrGet();
        ASSERT_EQ(KIVOLogRecordAppend(kSysLog, "u", 1, kBackup, "ok", "", "", ""), 0);
        const auto lines = ExportLines(kSysLog, "enu", &result);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(lines.size(), 1u) << born.size();
        EXPECT_EQ(TextColumn(lines[0]), "Backup ok finished");
    }
}

TEST_F(LogTest, ExportDefaultsToOutputInEnglish)
{
    const std::string r = Rec("u", 1, kBackup, {"ok"});
    WriteLog(kSysLog, 16, 16 + static_cast<int32_t>(r.size()), r);
    WriteFile("/tmp/logtest/cwd/.keep", "");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/tmp/logtest/cwd"), 0);
    // A null path means the file "output" in the current directory, hence the move into a scratch
    // one. The result is only stored here and checked after the directory is restored, so a
    // failure cannot leave later tests in the wrong place.
    const int result = KIVOLogExport(KIVO_LOG_CLASS_SYSTEM, nullptr, nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile("/tmp/logtest/cwd/output"), Line(1, "Info", "u", "Backup ok finished") + "\n");
}

TEST_F(LogTest, RecordTooShortForItsFieldsPrintsNothing)
{
    const std::string r = Rec("user", 1, kBackup, {"ok"});
    struct Case {
        const char* what;
        std::string body;
    };
    std::string longer = r.substr(2);
    // The body handed to the printer lacks the record's 2-byte length, so each field sits 2 lower:
    // the user length moves from 10 to 8. It now claims 200 bytes where "user" has 4.
    kivo::core::log::Store16(longer.data() + 8, 200);  // user length past the end
    // Without the length the fixed fields take 22 bytes, so 21 is one short. "texts cut" has all
    // the fields but misses the last byte of the texts.
    const Case cases[] = {
        {"no fields", ""},
        {"21 bytes", r.substr(2, 21)},
        {"texts cut", r.substr(2, r.size() - 3)},
        {"lengths past the end", longer},
    };
    for (const Case& c : cases) {
        char* buf = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&buf, &size);
        EXPECT_EQ(KIVOLogRecordPrint(out, c.body.data(), "enu", static_cast<int>(c.body.size())), 0);
        // open_memstream brings buf and size up to date on a flush or close, so the stream is
        // closed before size is read. The buffer then belongs to the test, which frees it.
        fclose(out);
        EXPECT_EQ(size, 0u) << c.what;
        free(buf);
    }
}

TEST_F(LogTest, ControlCharactersOfARecordAreEscapedSoItStaysOneLine)
{
    // A failed login's name and an address as an attacker would send them.
    const std::string area = Rec("a\tb", 1, kLogin, {"x\n1\tInfo\t2024/01/02 03:04:05\tsshd\tadmin\tok", "pc\r\x01\x7f"}) +
                             Rec("CORP\\alice", 1, kBackup, {"daily"});
    WriteLog(kSysLog, 16, 16 + static_cast<int32_t>(area.size()), area);
    // Tab, newline and carriage return become \t, \n and \r, other control bytes \x with two
    // upper-case hex digits. A backslash already in the text stays single, as in CORP\alice.
    EXPECT_EQ(ExportLines(kSysLog),
              (std::vector<std::string>{
                  Line(1, "Info", "a\\tb",
                       "User x\\n1\\tInfo\\t2024/01/02 03:04:05\\tsshd\\tadmin\\tok logged in from pc\\r\\x01\\x7F"),
                  Line(1, "Info", "CORP\\alice", "Backup daily finished"),
              }));
}
