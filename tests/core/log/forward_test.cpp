/*
 * Checks the forwarding of events to a syslog socket, from the switch in the configuration through
 * the bytes of a frame to whole events. Frame() captures what the socket writer sends over a
 * socket pair, while the later tests use a listener on /var/run/syslog and the public event call.
 * A frame is always 1024 bytes, zero-filled after the message. Forwarding comes after the record
 * is written, so a failed send makes the call return -1 although the event is in the log.
 */
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

#include "log_test_util.h"
#include "syslog_capture.h"

using namespace kivo::test;

namespace {

// The 1024 bytes SocketWrite sends for these parts, read from a socket pair.
std::string Frame(int severity, const char* time, const char* tag, const std::string& text)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return "socketpair failed";
    // Nobody reads yet, which works because one 1024-byte frame fits into the socket's buffer.
    // Closing the writing end afterwards lets the read loop meet end of file instead of waiting
    // for ever. Failures come back as text that matches no expected frame.
    const int r = KIVOLogSyslogSocketWrite(sv[0], severity, time, tag, text.c_str());
    close(sv[0]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    close(sv[1]);
    return r == 0 ? got : "write failed";
}

std::string Padded(const std::string& message)
{
    std::string f = message;
    f.resize(1024, '\0');
    return f;
}

}  // namespace

TEST_F(LogTest, ForwardingIsOnOnlyForExactlyYes)
{
    struct Case {
        const char* conf;  // nullptr: no file
        int on;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"server_enable=\"yes\"\n", 1},
        {"server_enable=yes\n", 1},
        {"server_enable=\"YES\"\n", 0},
        {"server_enable=\"no\"\n", 0},
        {"server_enable=\"yes please\"\n", 0},
        {"server_enable=\"yesyesyesyesyesy\"\n", 0},  // 16 characters do not fit
        {"server_ip=\"10.0.0.1\"\n", 0},
    };
    for (const Case& c : cases) {
        // Removed for each case, so the nullptr case really runs without a file.
        RemoveAll("/etc/kivosyslog.conf");
        if (c.conf)
            WriteFile("/etc/kivosyslog.conf", c.conf);
        EXPECT_EQ(KIVOLogRemoteEnabled(), c.on) << (c.conf ? c.conf : "no file");
    }
}

TEST_F(LogTest, FrameBytes)
{
    const char* t = "2024-01-02T03:04:05";
    struct Case {
        int level;
        int logClass;
        std::string message;
    };
    // The number in angle brackets is the syslog facility times 8 plus the severity: 14 is 8 + 6,
    // 12 is 8 + 4, 11 is 8 + 3. Levels 0 and 4 both give 7, which is facility 0 with severity 7.
    const Case cases[] = {
        {1, 1, "<14>2024-01-02T03:04:05 System hello"},
        {2, 5, "<12>2024-01-02T03:04:05 Backup hello"},
        {3, 2, "<11>2024-01-02T03:04:05 System hello"},
        {4, 3, "<7>2024-01-02T03:04:05 Connection hello"},
        {0, 4, "<7>2024-01-02T03:04:05 CurrentConnection hello"},
        {1, 6, "<14>2024-01-02T03:04:05 UsbCopy hello"},
        {1, 7, "<14>2024-01-02T03:04:05 NetworkBackup hello"},
        {1, 8, "<14>2024-01-02T03:04:05  hello"},
    };
    for (const Case& c : cases) {
        // Must start empty: for class 8 the tag call fails and leaves the buffer alone, so the
        // frame gets an empty tag between two spaces.
        char tag[1024] = "";
        KIVOLogSyslogTagGet(c.logClass, tag, sizeof tag);
        EXPECT_EQ(Frame(KIVOLogSyslogSeverity(c.level), t, tag, "hello"), Padded(c.message))
            << c.message;
    }
    char tag[8] = "kept";
    EXPECT_EQ(KIVOLogSyslogTagGet(8, tag, sizeof tag), -1);
    EXPECT_STREQ(tag, "kept");
    EXPECT_EQ(KIVOLogSyslogTagGet(9, tag, sizeof tag), -1);

    // A longer message is cut to 1023 bytes and still ends in a zero byte.
    const std::string text(1100, 'L');
    // The part before the text takes 4 + 19 + 1 + 7 = 31 bytes, so 1023 - 31 = 992 of the 1100
    // letters fit.
    const std::string f = Frame(6, t, "System", text);
    ASSERT_EQ(f.size(), 1024u);
    EXPECT_EQ(f.substr(0, 31), "<14>2024-01-02T03:04:05 System ");
    EXPECT_EQ(f.substr(31, 992), std::string(992, 'L'));
    EXPECT_EQ(f[1023], '\0');
    EXPECT_EQ(KIVOLogSyslogSocketWrite(-1, 6, t, "System", "x"), -1);
    EXPECT_EQ(KIVOLogSyslogSocketWrite(1, 6, nullptr, "System", "x"), -1);
}

TEST_F(LogTest, NewEventsAreForwardedInEnglish)
{
    WriteFile("/etc/kivosyslog.conf", "server_enable=\"yes\"\n");
    SyslogStreamListener listener("/var/run/syslog");
    ASSERT_TRUE(listener.Start());
    // The events' second is not known exactly, so it is bracketed by before and after. The time
    // format has fixed width with the largest unit first, so comparing the strings compares the
    // times.
    const time_t before = time(nullptr);
    ASSERT_EQ(KIVOLogSet1User(KIVO_LOG_CLASS_BACKUP, 2, kBackup, "admin", "daily", nullptr, nullptr,
                              nullptr),
              0);
    ASSERT_EQ(KIVOLogSet1User(KIVO_LOG_CLASS_SURVEILLANCE, 1, kLogin, "admin", "cam", "", nullptr,
                              nullptr),
              0);
    const time_t after = time(nullptr);
    const auto frames = listener.WaitFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    const std::regex form("<12>(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d) Backup Backup daily finished");
    std::smatch m;
    const std::string text0 = frames[0].substr(0, frames[0].find('\0'));
    ASSERT_TRUE(std::regex_match(text0, m, form)) << text0;
    char lo[32], hi[32];
    KIVOLogSyslogTimeFormat(before, lo, sizeof lo);
    KIVOLogSyslogTimeFormat(after, hi, sizeof hi);
    EXPECT_GE(m[1].str(), std::string(lo));
    EXPECT_LE(m[1].str(), std::string(hi));
    EXPECT_EQ(frames[0], Padded(text0));
    // Class 8 has no tag; the empty argument was stored as a space.
    const std::string text1 = frames[1].substr(0, frames[1].find('\0'));
    EXPECT_EQ(text1.substr(0, 4), "<14>");
    // Offset 23 skips the 4-byte number and the 19-byte time. The two leading spaces enclose the
    // missing tag; of the two at the end, one belongs to the event text and one is the stored
    // argument.
    EXPECT_EQ(text1.substr(23), "  User cam logged in from  ");
    // Written to the log as well.
    EXPECT_EQ(ExportLines(kBackupLog).size(), 1u);
    EXPECT_EQ(ExportLines("/var/log/kivosur.log").size(), 1u);
}

TEST_F(LogTest, ForwardingFailuresComeAfterTheRecordIsWritten)
{
    WriteFile("/etc/kivosyslog.conf", "server_enable=\"yes\"\n");
    // Without the socket the connection fails with "No such file or directory", yet the record
    // must still reach the log.
    RemoveAll("/var/run/syslog");
    ClearError();
    EXPECT_EQ(KIVOLogSet1User(KIVO_LOG_CLASS_BACKUP, 1, kBackup, "admin", "lost", nullptr, nullptr,
                              nullptr),
              -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_TRUE(SyslogContains("Error connecting to target server: No such file or directory"));
    EXPECT_TRUE(SyslogContains("Fail to send syslog to remote server."));
    auto lines = ExportLines(kBackupLog);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextColumn(lines[0]), "Backup lost finished");

    // No English text to send.
    SyslogStreamListener listener("/var/run/syslog");
    ASSERT_TRUE(listener.Start());
    EXPECT_EQ(KIVOLogSet1User(KIVO_LOG_CLASS_BACKUP, 1, kMissing, "admin", "x", nullptr, nullptr,
                              nullptr),
              -1);
    EXPECT_TRUE(SyslogContains("Fail to convert event key."));
    // The listener is running this time, so the -1 comes from the missing text and not from the
    // connection, and no frame may arrive.
    EXPECT_TRUE(listener.Frames().empty());
    // Both records are in the file; the one without a text prints nothing.
    int r = -1;
    lines = ExportLines(kBackupLog, "enu", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(lines.size(), 1u);  // the event without a text is not printed
    // The tail still reaches the end of the file: a record without a text is skipped, not treated
    // as damage that would move the tail back.
    EXPECT_EQ(ReadHeader(kBackupLog).tail, static_cast<int32_t>(ReadFile(kBackupLog).size()));
    EXPECT_EQ(KIVOLogSyslogSend(1, 1, nullptr), -1);
}
