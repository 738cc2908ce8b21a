/*
 * Checks the log writer by the bytes it leaves in the file, the head and tail offsets in the
 * 16-byte header, and what an export then shows. Records start at offset 16 and form a ring: one
 * that does not fit before the size limit goes back to 16, a zero length marks where the ring was
 * left, and the oldest records are dropped to make room. The ring cases use a limit of 256 bytes
 * and mostly 60-byte records, so that each offset can be worked out by hand. The later tests cover
 * argument rules, the file chosen for each class, and recovery from damaged files.
 */
#include <sys/stat.h>

#include "log_test_util.h"

using namespace kivo::test;

namespace {

// The ring of the L = 256 cases: 60-byte records of user "admin".
class Ring256 : public LogTest {
protected:
    // The base set-up runs first, so that the size limit is added to the state it prepares.
    void SetUp() override
    {
        LogTest::SetUp();
        WriteFile("/etc/kivolog.conf", "syslogfilesize_MAX=\"256\"\n");
    }
    // Writes record n (its text "n-xxxx...") of len bytes; the result of the writer.
    int Write(int n, size_t len = 60)
    {
        std::string arg = std::to_string(n) + "-";
        // The number takes the place of as many fill characters, so the record keeps the length
        // asked for.
        arg += ArgForLength(len, "admin", 'x').substr(arg.size());
        return KIVOLogSet1User(KIVO_LOG_CLASS_SYSTEM, 1, kBackup, "admin", arg.c_str(), nullptr,
                               nullptr, nullptr);
    }
    // The record numbers the export shows, oldest first.
    std::vector<int> Shown()
    {
        std::vector<int> n;
        // The text reads "Backup 4-xxx finished": 7 skips "Backup ", and stoi stops at the dash,
        // giving 4.
        for (const auto& l : ExportLines(kSysLog))
            n.push_back(std::stoi(TextColumn(l).substr(7)));
        return n;
    }
};

}  // namespace

TEST_F(LogTest, NewFileGetsTheRecordAt16)
{
    ASSERT_EQ(KIVOLogSet1User(KIVO_LOG_CLASS_BACKUP, 2, kBackup, "admin", "daily", nullptr, nullptr,
                              nullptr),
              0);
    const std::string bytes = ReadFile(kBackupLog);
    // The last two terms are the lengths of "admin" and "daily".
    const size_t len = 24 + SourceLen() + 5 + 5;
    ASSERT_EQ(bytes.size(), 16 + len);
    const Header h = ReadHeader(kBackupLog);
    EXPECT_EQ(h.magic, "KIVO");
    EXPECT_EQ(h.head, 16);
    // The tail is the offset just past the newest record, here the end of the file.
    EXPECT_EQ(h.tail, static_cast<int32_t>(16 + len));
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
    // Every field where it belongs, the time aside.
    std::string expected = RecordBytes("admin", 2, 0, kBackup, {"daily"});
    std::string got = bytes.substr(16);
    // The time is four bytes at offset 4 of the record; it is zeroed to match the 0 given to
    // RecordBytes and checked on its own below.
    got.replace(4, 4, 4, '\0');
    EXPECT_EQ(got, expected);
    const uint32_t t = kivo::core::log::Load32(bytes.data() + 16 + 4);
    EXPECT_LE(static_cast<time_t>(t), time(nullptr));
    EXPECT_GE(static_cast<time_t>(t), time(nullptr) - 5);

    struct stat st;
    ASSERT_EQ(stat(kBackupLog, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Ring256, WrapsAtTheEndMarkerAndDropsTheOldest)
{
    // A write and the state expected after it: the header's offsets and the records still shown,
    // oldest first.
    struct Step {
        int record;
        size_t len;
        int32_t head, tail;
        std::vector<int> shown;
    };
    // 16 + 3 x 60 = 196 and 256 - 196 - 2 = 58 < 60: the fourth record wraps,
    // dropping the first two (120 > 60).
    const Step steps[] = {
        {1, 60, 16, 76, {1}},
        {2, 60, 16, 136, {1, 2}},
        {3, 60, 16, 196, {1, 2, 3}},
        {4, 60, 136, 76, {3, 4}},
        // A gap of exactly 60 is not enough: record 3 goes too, head reaches the marker.
        {5, 60, 196, 136, {4, 5}},
        // At the end marker the ring continues at 16; the record fits at the tail.
        {6, 60, 16, 196, {4, 5, 6}},
        {7, 60, 136, 76, {6, 7}},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(Write(s.record, s.len), 0) << "record " << s.record;
        const Header h = ReadHeader(kSysLog);
        EXPECT_EQ(h.head, s.head) << "record " << s.record;
        EXPECT_EQ(h.tail, s.tail) << "record " << s.record;
        EXPECT_EQ(Shown(), s.shown) << "record " << s.record;
        if (s.record == 4) {
            // The marker is a zero 16-bit length at 196, where record 3 ended and the next one did
            // not fit.
            EXPECT_EQ(Total16(ReadFile(kSysLog), 196), 0) << "end marker";
        }
    }
}

TEST_F(Ring256, ExactFitAtTheTailDropsOneRecordMore)
{
    for (int n = 1; n <= 5; ++n)
        ASSERT_EQ(Write(n), 0);
    // Wrapped, head 196 (marker), tail 136; 256 - 136 - 2 = 118.
    ASSERT_EQ(Write(6, 118), 0);
    // 136 + 118 = 254, which leaves just the two bytes kept for the end marker. As with the gap of
    // exactly 60 above, an exact fit still costs the oldest record: number 4, from 16 to 76, goes.
    const Header h = ReadHeader(kSysLog);
    EXPECT_EQ(h.head, 76);
    EXPECT_EQ(h.tail, 254);
    EXPECT_EQ(Shown(), (std::vector<int>{5, 6}));
}

TEST_F(Ring256, RecordThatDropsEveryOlderOneIsKeptAlone)
{
    for (int n = 1; n <= 5; ++n)
        ASSERT_EQ(Write(n), 0);
    // 120 bytes neither fit after the tail (118) nor before the end marker
    // once records 4 and 5 are gone: the record becomes the only one.
    ASSERT_EQ(Write(6, 120), 0);
    // Records 4 and 5 filled 16 to 136, and that gap of exactly 120 is not enough either. With
    // nothing left to drop, the ring starts over: head 16, tail 16 + 120 = 136.
    const Header h = ReadHeader(kSysLog);
    EXPECT_EQ(h.head, 16);
    EXPECT_EQ(h.tail, 136);
    EXPECT_EQ(Shown(), (std::vector<int>{6}));
    // The ring goes on normally from there: the next record follows at 136 and drops nothing.
    ASSERT_EQ(Write(7), 0);
    EXPECT_EQ(Shown(), (std::vector<int>{6, 7}));
}

TEST_F(Ring256, RecordLongerThanTheRingIsRefusedBeforeTheFileIsTouched)
{
    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(Write(n), 0);
    // Kept to show that the refusal changes neither the header nor a record; the three older
    // records are still there until the write that fits.
    const std::string before = ReadFile(kSysLog);
    ClearError();
    EXPECT_EQ(Write(9, 239), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(ReadFile(kSysLog), before);
    EXPECT_TRUE(SyslogContains("does not fit into /var/log/kivosys.log of 256 bytes"));
    // 256 - 18 = 238 bytes is the largest record the ring holds.
    EXPECT_EQ(Write(9, 238), 0);
    // A record of 238 bytes fills 16 to 254, so no older one can stay beside it.
    EXPECT_EQ(Shown(), (std::vector<int>{9}));
}

TEST_F(LogTest, RecordsOverTheFieldLimitAreNotWritten)
{
    // A ring of this size has room for the record, so it is the record's own limit that refuses
    // it.
    WriteFile("/etc/kivolog.conf", "syslogfilesize_MAX=\"131072\"\n");
    // 65535 is the most a 16-bit length can hold, so the argument together with the record's other
    // fields goes beyond it.
    const std::string big(65535, 'b');
    ClearError();
    EXPECT_EQ(KIVOLogSet1User(1, 1, kBackup, "admin", big.c_str(), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_FALSE(FileExists(kSysLog));
}

TEST_F(LogTest, ManagementEventsGoToTheSystemFileAndExportFromTheirOwn)
{
    ASSERT_EQ(KIVOLogSet1User(KIVO_LOG_CLASS_MANAGEMENT, 1, kBackup, "admin", "nightly", nullptr,
                              nullptr, nullptr),
              0);
    EXPECT_TRUE(FileExists(kSysLog));
    EXPECT_FALSE(FileExists(kManLog));
    const char* out = "/tmp/logtest/man.txt";
    WriteFile(out, "");
    // Writing by class went to the system file, but exporting by class looks for the management
    // file, which does not exist yet.
    EXPECT_EQ(KIVOLogExport(KIVO_LOG_CLASS_MANAGEMENT, out, "enu"), -1);
    ASSERT_EQ(KIVOLogExport(KIVO_LOG_CLASS_SYSTEM, out, "enu"), 0);
    EXPECT_EQ(TextColumn(SplitLines(ReadFile(out)).at(0)), "Backup nightly finished");

    // Append takes the path itself, so this record does reach the management file, and the export
    // then shows it without the "nightly" one.
    ASSERT_EQ(KIVOLogRecordAppend(kManLog, "admin", 1, kBackup, "weekly", "", "", ""), 0);
    ASSERT_EQ(KIVOLogExport(KIVO_LOG_CLASS_MANAGEMENT, out, "enu"), 0);
    const auto lines = SplitLines(ReadFile(out));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextColumn(lines[0]), "Backup weekly finished");
}

TEST_F(LogTest, EmptyArgumentIsOneSpaceAndNullIsEmpty)
{
    // The null user and the null third argument are stored empty, while the empty second argument
    // is stored as one space.
    ASSERT_EQ(KIVOLogSet1User(KIVO_LOG_CLASS_CONNECTION, 1, kCopy, nullptr, "a", "", nullptr, "d"), 0);
    const std::string rec = ReadFile("/var/log/kivoconn.log").substr(16);
    std::string expected = RecordBytes("", 1, 0, kCopy, {"a", " ", "", "d"});
    std::string got = rec;
    got.replace(4, 4, 4, '\0');
    EXPECT_EQ(got, expected);
    const auto lines = ExportLines("/var/log/kivoconn.log");
    ASSERT_EQ(lines.size(), 1u);
    // The space took "@2"; the empty third argument left "@3".
    EXPECT_EQ(TextColumn(lines[0]), "Copy of a to   failed: @3 d");
}

TEST_F(LogTest, DamagedHeaderStartsTheLogAfresh)
{
    const std::string r1 = RecordBytes("admin", 1, 100, kBackup, {"old"});
    struct Case {
        const char* what;
        int32_t head, tail;
    };
    // Each case breaks one rule for the offsets: neither may lie beyond the file or before 16,
    // where the records begin.
    const Case cases[] = {
        {"head far beyond the file", 0x40000000, 16 + static_cast<int32_t>(r1.size())},
        {"tail far beyond the file", 16, 0x7FFFFF00},
        {"head inside the header", 4, 16},
        {"negative tail", 16, -8},
    };
    for (const Case& c : cases) {
        WriteLog(kSysLog, c.head, c.tail, r1);
        // Cleared so that "started afresh" must come from this case and not from the one before.
        ClearSyslog();
        int r = 0;
        EXPECT_TRUE(ExportLines(kSysLog, "enu", &r).empty()) << c.what;
        ASSERT_EQ(KIVOLogRecordAppend(kSysLog, "admin", 1, kBackup, "new", "", "", ""), 0) << c.what;
        EXPECT_TRUE(SyslogContains("started afresh")) << c.what;
        // Never written where the header pointed: the file stays small.
        EXPECT_LT(ReadFile(kSysLog).size(), 256u) << c.what;
        const Header h = ReadHeader(kSysLog);
        EXPECT_EQ(h.head, 16) << c.what;
        const auto lines = ExportLines(kSysLog);
        // The old record was whole, but without a usable header it is given up: only the new one
        // is shown.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(TextColumn(lines[0]), "Backup new finished") << c.what;
    }
}

TEST_F(LogTest, DamagedRecordWhileDroppingStartsTheLogAfresh)
{
    // Three records in a 256-byte ring, the second claiming 5 bytes.
    WriteFile("/etc/kivolog.conf", "syslogfilesize_MAX=\"256\"\n");
    // The fill is what remains of 60 bytes after the fixed 24, the source name and the 5 of
    // "admin".
    const std::string r = RecordBytes("admin", 1, 100, kBackup, {std::string(60 - 24 - SourceLen() - 5, 'o')});
    std::string area = r + r + r;
    // Offset 60 in the area is 16 + 60 = 76 in the file, the position the syslog line names.
    kivo::core::log::Store16(area.data() + 60, 5);
    WriteLog(kSysLog, 16, 196, area);
    // 60 bytes do not fit after 196: dropping meets the damaged record.
    const std::string arg = ArgForLength(60, "admin", 'n');
    // Only 256 - 196 - 2 = 58 bytes are left at the tail. Dropping the first record opens a gap of
    // exactly 60, which is not enough, so the writer goes on to the second and meets the false
    // length.
    ASSERT_EQ(KIVOLogSet1User(1, 1, kBackup, "admin", arg.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(SyslogContains("damaged at 76, started afresh"));
    const Header h = ReadHeader(kSysLog);
    EXPECT_EQ(h.head, 16);
    // Only the new record is left: 16 + 60 = 76.
    EXPECT_EQ(h.tail, 76);
    const auto lines = ExportLines(kSysLog);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextColumn(lines[0]), "Backup " + arg + " finished");
}

TEST_F(LogTest, FileWithoutMagicGetsAFreshHeader)
{
    // The text does not begin with "KIVO", so nothing in the file is taken for a header or a
    // record.
    WriteFile(kSysLog, "not a log at all, just some text of a file\n", 0644);
    ASSERT_EQ(KIVOLogRecordAppend(kSysLog, "admin", 3, kBackup, "x", "", "", ""), 0);
    const Header h = ReadHeader(kSysLog);
    EXPECT_EQ(h.magic, "KIVO");
    EXPECT_EQ(h.head, 16);
    const auto lines = ExportLines(kSysLog);
    // None of the former text shows up as a record; the export holds the appended one alone.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 8), "3\tError\t");
}
