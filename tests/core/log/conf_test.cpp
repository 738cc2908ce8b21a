/*
 * Drives the event log through its configuration file and its size limits and checks the limit,
 * the chosen path and the bytes left on disk. Event() sends one record through the public call,
 * which reads the configuration, or creates it when there is none, before the tests look at
 * Limit() and the files. The cutting tests instead lay down a ready log from Records() and call
 * the cut directly or let the writer trigger it. LogTest clears logs, configuration and Limit()
 * before a test, so a test that needs certain keys must write them before its first Event().
 */
#include <dirent.h>
#include <sys/stat.h>

#include "log_test_util.h"

using namespace kivo::test;
using kivo::core::log::Limit;

namespace {

// Compared byte for byte with the created file, tabs and quotes included. The system log's 65536
// here differs from the 131072 used when its key is absent, and that difference lets the first
// test see when the file takes effect.
const char* kCreatedConf =
    "syslogfile\t=\t\"/var/log/kivosys.log\"\n"
    "syslogfilesize_MAX\t=\t\"65536\"\n"
    "manlogfile\t=\t\"/var/log/kivoman1.log\"\n"
    "manlogfilesize_MAX\t=\t\"65536\"\n"
    "connlogfile\t=\t\"/var/log/kivoconn.log\"\n"
    "connlogfilesize_MAX\t=\t\"65536\"\n"
    "bkplogfile\t=\t\"/var/log/kivobackup.log\"\n"
    "bkplogfilesize_MAX\t=\t\"65536\"\n"
    "copylogfile\t=\t\"/var/log/kivocopy.log\"\n"
    "copylogfilesize_MAX\t=\t\"65536\"\n"
    "netbkplogfile\t=\t\"/var/log/kivonetbkp.log\"\n"
    "netbkplogfilesize_MAX\t=\t\"65536\"\n"
    "surlogfile\t=\t\"/var/log/kivosur.log\"\n"
    "surlogfilesize_MAX\t=\t\"65536\"\n";

int Event(int logClass, const char* arg = "x")
{
    return KIVOLogSet1User(logClass, 1, kBackup, "admin", arg, nullptr, nullptr, nullptr);
}

// n records of about size bytes each in a fresh unwrapped log.
std::string Records(int n, size_t size)
{
    std::string area;
    for (int i = 0; i < n; ++i) {
        // The argument fills the record up to exactly size bytes: 24 of fixed fields, the source
        // text, 5 for "admin", then the number, a dash and the filler. The number is also kept as
        // time 1000 + i, so a test can tell which records survived a cut.
        std::string arg = std::to_string(i) + "-";
        arg += std::string(size - 24 - SourceLen() - 5 - arg.size(), 'r');
        area += RecordBytes("admin", 1, 1000 + i, kBackup, {arg});
    }
    return area;
}

// Names in dir that begin with prefix but are longer than it, such as a temporary file left beside
// a log. A directory that cannot be opened gives an empty list.
std::vector<std::string> Leftovers(const char* dir, const std::string& prefix)
{
    std::vector<std::string> found;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0 && prefix != e->d_name)
                found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

}  // namespace

TEST_F(LogTest, MissingConfigurationIsCreatedAndItsSizesApplyFromTheNextCall)
{
    ASSERT_EQ(Event(KIVO_LOG_CLASS_SYSTEM), 0);
    EXPECT_EQ(ReadFile("/etc/kivolog.conf"), kCreatedConf);
    struct stat st;
    ASSERT_EQ(stat("/etc/kivolog.conf", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The call that creates the file still runs with the built-in 131072; only the second call
    // reads the 65536 back from it.
    EXPECT_EQ(Limit(), 131072);
    ASSERT_EQ(Event(KIVO_LOG_CLASS_SYSTEM), 0);
    EXPECT_EQ(Limit(), 65536);

    // Another class on a fresh configuration: its own default.
    RemoveAll("/etc/kivolog.conf");
    ASSERT_EQ(Event(KIVO_LOG_CLASS_USBCOPY), 0);
    EXPECT_EQ(Limit(), 65536);
}

TEST_F(LogTest, SizeKeyGivesTheLimitAndAbsentKeyTheDefaultWithoutCut)
{
    struct Case {
        const char* conf;
        int logClass;
        int limit;
    };
    // The two management rows belong together: that class obeys the system file's key, and its own
    // key changes nothing, so the limit stays at the system default of 131072.
    const Case cases[] = {
        {"syslogfilesize_MAX=\"4096\"\n", KIVO_LOG_CLASS_SYSTEM, 4096},
        {"syslogfilesize_MAX=\"4096\"\n", KIVO_LOG_CLASS_MANAGEMENT, 4096},  // the system file's key
        {"manlogfilesize_MAX=\"4096\"\n", KIVO_LOG_CLASS_MANAGEMENT, 131072},
        {"bkplogfilesize_MAX=\"8000\"\n", KIVO_LOG_CLASS_BACKUP, 8000},
        {"other=1\n", KIVO_LOG_CLASS_SYSTEM, 131072},
        {"other=1\n", KIVO_LOG_CLASS_NETBKP, 65536},
        // More than ten digits do not fit and count as absent.
        {"surlogfilesize_MAX=\"12345678901\"\n", KIVO_LOG_CLASS_SURVEILLANCE, 65536},
    };
    for (const Case& c : cases) {
        WriteFile("/etc/kivolog.conf", c.conf);
        ASSERT_EQ(Event(c.logClass), 0) << c.conf;
        EXPECT_EQ(Limit(), c.limit) << c.conf << " class " << c.logClass;
    }
}

TEST_F(LogTest, ConfiguredPathOf32BytesFallsBackToTheDefault)
{
    // The directory prefix is 13 characters and the suffix 4, so 14 fillers give 31 and 15 give
    // 32. With its terminating zero the first needs 32 bytes and the second 33, which puts the
    // boundary between them.
    const std::string p31 = "/tmp/logtest/" + std::string(31 - 13 - 4, 'p') + ".log";
    const std::string p32 = "/tmp/logtest/" + std::string(32 - 13 - 4, 'q') + ".log";
    ASSERT_EQ(p31.size(), 31u);
    ASSERT_EQ(p32.size(), 32u);
    WriteFile("/etc/kivolog.conf", "bkplogfile=\"" + p31 + "\"\ncopylogfile=\"" + p32 + "\"\n");
    char path[64];
    ASSERT_EQ(KIVOLogFilePathGet(KIVO_LOG_CLASS_BACKUP, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), p31);
    ASSERT_EQ(KIVOLogFilePathGet(KIVO_LOG_CLASS_USBCOPY, path, sizeof path), 0);
    EXPECT_STREQ(path, "/var/log/kivocopy.log");

    ASSERT_EQ(Event(KIVO_LOG_CLASS_BACKUP), 0);
    EXPECT_TRUE(FileExists(p31));
    ASSERT_EQ(Event(KIVO_LOG_CLASS_USBCOPY), 0);
    EXPECT_TRUE(FileExists("/var/log/kivocopy.log"));

    // A buffer that cannot hold the path is an error, never a cut path.
    ClearError();
    EXPECT_EQ(KIVOLogFilePathGet(KIVO_LOG_CLASS_BACKUP, path, 10), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
}

TEST_F(LogTest, ClassesWithoutAFileAreRefused)
{
    char path[64];
    // 0, 9 and -1 lie outside 1 to 8, but 4 lies inside, so a plain range check would let it
    // through. The error is cleared before each call because a code left by the previous one would
    // satisfy the next check.
    for (int logClass : {0, 4, 9, -1}) {
        ClearError();
        EXPECT_EQ(KIVOLogFilePathGet(logClass, path, sizeof path), -1) << logClass;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << logClass;
        ClearError();
        EXPECT_EQ(Event(logClass), -1) << logClass;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << logClass;
        ClearError();
        EXPECT_EQ(KIVOLogChangeSize(100, logClass), -1) << logClass;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << logClass;
        ClearError();
        EXPECT_EQ(KIVOLogExport(logClass, "/tmp/logtest/out", "enu"), -1) << logClass;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << logClass;
    }
    EXPECT_TRUE(SyslogContains("logclass error!"));
    EXPECT_EQ(KIVOLogFilePathGet(1, nullptr, 10), -1);
    EXPECT_EQ(KIVOLogFilePathGet(1, path, 0), -1);
    // Nothing was written for any of them.
    EXPECT_FALSE(FileExists("/etc/kivolog.conf"));
}

TEST_F(LogTest, SizeCutDropsTheOldestRecordsIntoANewFile)
{
    struct Case {
        const char* what;
        int32_t head, tail;
        const std::string& area;
        int cbMax;
        std::vector<int> kept;  // record numbers, oldest first
    };
    const std::string ten = Records(10, 100);  // records 0..9, 16 + 1000 bytes
    // Wrapped, 818 bytes: 6..9 at 16, 100 stale bytes, 3..5 at 516, the end
    // marker at 816.
    const std::string wrapped =
        ten.substr(600, 400) + std::string(100, 's') + ten.substr(300, 300) + std::string(2, '\0');
    // Whole records go, oldest first, until they cover the file size minus cbMax. One byte over
    // 1015 costs all of record 0. With head at 216 the file is still 1016 bytes, so 300 must go:
    // records 2 to 4, although 3 to 9 alone would have fitted in 716. The wrapped file has 818
    // bytes: a limit of 600 asks for 218 and takes 3 to 5, while 300 asks for 518 and goes on into
    // the start of the ring, leaving 9.
    const Case cases[] = {
        {"small enough", 16, 1016, ten, 1016, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"one byte over", 16, 1016, ten, 1015, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"half", 16, 1016, ten, 516, {5, 6, 7, 8, 9}},
        {"everything", 16, 1016, ten, 0, {}},
        {"head later", 216, 1016, ten, 716, {5, 6, 7, 8, 9}},
        {"wrapped, first run", 516, 416, wrapped, 600, {6, 7, 8, 9}},
        {"wrapped, into the start", 516, 416, wrapped, 300, {9}},
    };
    for (const Case& c : cases) {
        WriteLog(kSysLog, c.head, c.tail, c.area);
        ASSERT_EQ(KIVOLogChangeSize(c.cbMax, KIVO_LOG_CLASS_SYSTEM), 0) << c.what;
        const std::string bytes = ReadFile(kSysLog);
        ASSERT_EQ(bytes.size(), 16 + 100 * c.kept.size()) << c.what;
        const Header h = ReadHeader(kSysLog);
        EXPECT_EQ(h.magic, "KIVO") << c.what;
        EXPECT_EQ(h.head, 16) << c.what;
        EXPECT_EQ(h.tail, static_cast<int32_t>(bytes.size())) << c.what;
        std::vector<int> kept;
        // The new file holds its records back to back from byte 16, each 100 bytes long, so fixed
        // steps reach them all. The time field at offset 4, less 1000, is the record number.
        for (size_t at = 16; at + 24 <= bytes.size(); at += 100) {
            EXPECT_EQ(Total16(bytes, at), 100) << c.what;
            kept.push_back(static_cast<int>(kivo::core::log::Load32(bytes.data() + at + 4)) - 1000);
        }
        EXPECT_EQ(kept, c.kept) << c.what;
        struct stat st;
        ASSERT_EQ(stat(kSysLog, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        EXPECT_TRUE(Leftovers("/var/log", "kivosys.log").empty()) << c.what;
    }
}

TEST_F(LogTest, SizeCutOfAMissingFileOrTheManagementClass)
{
    EXPECT_EQ(KIVOLogChangeSize(10, KIVO_LOG_CLASS_SYSTEM), 0);
    EXPECT_TRUE(SyslogContains("KIVOLogChangeSize : logfile /var/log/kivosys.log not existed"));
    // The cut follows the class's default file, not the writer's routing.
    WriteLog(kManLog, 16, 1016, Records(10, 100));
    WriteLog(kSysLog, 16, 1016, Records(10, 100));
    // 1016 - 316 = 700 bytes must go, which is seven records; three remain with the header,
    // exactly 316 bytes.
    ASSERT_EQ(KIVOLogChangeSize(316, KIVO_LOG_CLASS_MANAGEMENT), 0);
    EXPECT_EQ(ReadFile(kManLog).size(), 316u);
    EXPECT_EQ(ReadFile(kSysLog).size(), 1016u);
}

TEST_F(LogTest, WriterCutsTheFileToItsConfiguredSize)
{
    WriteLog(kBackupLog, 16, 1016, Records(10, 100));
    // The file is 516 bytes over this limit, so six records of 100 bytes have to go before the new
    // one is added.
    WriteFile("/etc/kivolog.conf", "bkplogfilesize_MAX=\"500\"\n");
    ASSERT_EQ(Event(KIVO_LOG_CLASS_BACKUP, "cut"), 0);
    // Cut to 416 bytes (records 6..9), then the new record within 500.
    const auto lines = ExportLines(kBackupLog);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(TextColumn(lines[0]).substr(0, 9), "Backup 6-");
    EXPECT_EQ(TextColumn(lines[4]), "Backup cut finished");
    EXPECT_LE(ReadFile(kBackupLog).size(), 500u);
}
