/*
 * Tests the NTP settings, single-line edits of ntp.conf, time zone installation and lookup, the
 * daylight flag and the date call. Changes go in through the library and are then checked in the
 * files that hold them, in the recorded rc script calls and in the simulated kernel zone. Those
 * files are shared state, so the two fixtures write their starting contents before each test.
 * Where a call is refused or blocked, the files are compared with their earlier contents to show
 * that nothing was half written.
 */
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_time.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "platform_time.h"
#include "services_fixture.h"
#include "syscall_trace.h"

using namespace kivo::test;

namespace {

const char* kInfo = "/etc/kivoinfo.conf";
const std::string kZoneDir = "/usr/share/zoneinfo/Timezone/";

std::string Key(const char* key)
{
    char v[256] = {};
    return KVLIBCFileGetKeyValue(kInfo, key, v, sizeof v, 0) > 0 ? v : std::string("<none>");
}

// Counts whole lines: a hit must end in a newline and either start the text or follow a newline.
// In "# server a\nserver a\n" the line "server a" counts once, since the first hit follows a
// space. A last line without a newline is not counted.
int Count(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t pos = 0; (pos = text.find(line + "\n", pos)) != std::string::npos; ++pos)
        if (pos == 0 || text[pos - 1] == '\n')
            ++n;
    return n;
}

const char* kAccess[] = {"restrict default noquery notrust nomodify",
                         "restrict -6 default noquery notrust nomodify", "restrict 127.0.0.1",
                         "restrict -6 ::1"};

class Ntp : public testing::Test {
protected:
    void SetUp() override
    {
        InstallRcScripts({"S23ntpd.sh"});
        WriteFile(kInfo, "hostname=\"nas\"\n");
        // The old server and its restrict line are there so tests can see both disappear, while
        // the comment and the driftfile line must survive.
        WriteFile("/etc/ntp.conf", "# ntp\ndriftfile /var/lib/ntp/drift\nserver old.example\n"
                                   "restrict old.example\n");
    }
};

TEST_F(Ntp, NothingSetMeansTheLocalClockAndNoService)
{
    // A null argument acts like settings with both switches off: the local clock becomes the
    // server and the name keys are written empty.
    ASSERT_EQ(KIVONtpSetEx(nullptr), 1);
    const std::string conf = ReadFile("/etc/ntp.conf");
    EXPECT_EQ(Count(conf, "server 127.127.1.0"), 1) << conf;
    EXPECT_EQ(conf.find("old.example"), std::string::npos) << conf;
    for (const char* l : kAccess)
        EXPECT_EQ(Count(conf, l), 1) << l;
    EXPECT_EQ(Key("run_ntp_client"), "no");
    EXPECT_EQ(Key("run_ntp_server"), "no");
    EXPECT_EQ(Key("ntpdate_server"), "<none>");  // written empty
    EXPECT_NE(ReadFile(kInfo).find("ntpdate_server=\"\"\n"), std::string::npos);
    EXPECT_NE(ReadFile(kInfo).find("ntpdate_server_backup=\"\"\n"), std::string::npos);
    // The restart is expected even though both switches are off.
    EXPECT_EQ(RcRecord(), (std::vector<std::string>{"S23ntpd.sh restart"}));
}

TEST_F(Ntp, ClientAndServerCombinations)
{
    KIVONTP ntp = {};
    ntp.clientOn = 1;
    snprintf(ntp.szServer, sizeof ntp.szServer, "pool.ntp.example");
    snprintf(ntp.szBackupServer, sizeof ntp.szBackupServer, "time.example");
    ASSERT_EQ(KIVONtpSet(&ntp), 1);
    std::string conf = ReadFile("/etc/ntp.conf");
    EXPECT_EQ(Count(conf, "server pool.ntp.example"), 1) << conf;
    EXPECT_EQ(Count(conf, "restrict pool.ntp.example"), 1) << conf;
    EXPECT_EQ(conf.find("old.example"), std::string::npos) << conf;
    for (const char* l : kAccess)
        EXPECT_EQ(Count(conf, l), 1) << l;
    EXPECT_EQ(Key("run_ntp_client"), "yes");
    EXPECT_EQ(Key("ntpdate_server_backup"), "time.example");

    // Serving time too: the access lines and the server's restrict line go,
    // nothing is added back.
    ntp.serverOn = 1;
    ASSERT_EQ(KIVONtpSetEx(&ntp), 1);
    conf = ReadFile("/etc/ntp.conf");
    EXPECT_EQ(conf, "# ntp\ndriftfile /var/lib/ntp/drift\nserver pool.ntp.example\n");
    EXPECT_EQ(Key("run_ntp_server"), "yes");

    KIVONTP back;
    // A nonzero fill shows that the getter writes szPeriod itself: the period was left empty, and
    // the 0x55 bytes would otherwise remain.
    memset(&back, 0x55, sizeof back);
    ASSERT_EQ(KIVONtpGet(&back), 1);
    EXPECT_EQ(back.clientOn, 1);
    EXPECT_EQ(back.serverOn, 1);
    EXPECT_STREQ(back.szServer, "pool.ntp.example");
    EXPECT_STREQ(back.szBackupServer, "time.example");
    EXPECT_STREQ(back.szPeriod, "");
    // Two set calls and one read have run so far, and the record holds two entries.
    EXPECT_EQ(RcRecord().size(), 2u);

    // Serving time from the local clock: no access lines, no server restrict.
    KIVONTP local = {};
    local.serverOn = 1;
    ASSERT_EQ(KIVONtpSetEx(&local), 1);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), "# ntp\ndriftfile /var/lib/ntp/drift\nserver 127.127.1.0\n");
    EXPECT_EQ(Key("run_ntp_client"), "no");
    EXPECT_EQ(Key("run_ntp_server"), "yes");
}

TEST_F(Ntp, ReadsSwitchesInAnyCase)
{
    // The server key is missing here, which must read as off and not leave the 0x55 fill in place.
    WriteFile(kInfo, "run_ntp_client=\"YES\"\nntpdate_period=\"daily\"\n");
    KIVONTP ntp;
    memset(&ntp, 0x55, sizeof ntp);
    ASSERT_EQ(KIVONtpGet(&ntp), 1);
    EXPECT_EQ(ntp.clientOn, 1);
    EXPECT_EQ(ntp.serverOn, 0);
    EXPECT_STREQ(ntp.szPeriod, "daily");
    EXPECT_STREQ(ntp.szServer, "");
    EXPECT_EQ(KIVONtpGet(nullptr), -1);
}

TEST_F(Ntp, UnusableServerNamesChangeNothing)
{
    const std::string conf = ReadFile("/etc/ntp.conf"), info = ReadFile(kInfo);
    // A space, tab or newline would split the name into further words or lines of ntp.conf, as in
    // "pool\nserver evil". Names with a dot-dot part are refused as well.
    for (const char* name : {"a b", "pool\nserver evil", "x\trestrict", "..", "../etc"}) {
        KIVONTP ntp = {};
        ntp.clientOn = 1;
        snprintf(ntp.szServer, sizeof ntp.szServer, "%s", name);
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVONtpSetEx(&ntp), -1) << name;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), conf);
    EXPECT_EQ(ReadFile(kInfo), info);
    // An empty record shows that the service is not restarted when the settings are refused.
    EXPECT_TRUE(RcRecord().empty());
}

TEST_F(Ntp, HeldSettingsLockChangesNothing)
{
    const std::string conf = ReadFile("/etc/ntp.conf"), info = ReadFile(kInfo);
    LockHolder other("kivoinfo");
    ASSERT_TRUE(other.held());
    // A held lock gives -4, distinct from the -1 for bad names, so a caller can tell busy from
    // wrong.
    EXPECT_EQ(KIVONtpSetEx(nullptr), -4);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), conf);
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_TRUE(RcRecord().empty());
}

TEST(TimeUpdateConf, ReplacesAppendsAndDeletes)
{
    // A line matches by its first word, so the comment that mentions server is passed over. One
    // call changes one line: "server a" becomes "server c" and "server b" stays.
    WriteFile("/etc/ntp.conf", "# server in a comment\nserver a\nserver b\n");
    ASSERT_EQ(KIVOTimeUpdateConf("server", "server c"), 0);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), "# server in a comment\nserver c\nserver b\n");
    // No line starts with this key yet, so the new line goes to the end of the file.
    ASSERT_EQ(KIVOTimeUpdateConf("tinker", "tinker panic 0"), 0);
    // A null line deletes the first match, here "server c", and again leaves "server b". Deleting
    // a key that is not there is still a success.
    ASSERT_EQ(KIVOTimeUpdateConf("server", nullptr), 0);
    ASSERT_EQ(KIVOTimeUpdateConf("absent", nullptr), 0);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), "# server in a comment\nserver b\ntinker panic 0\n");
    EXPECT_EQ(KIVOTimeUpdateConf(nullptr, "x"), -1);
    // The line is 7 + 130 = 137 characters long. The call fails on it instead of editing a line it
    // has read in part.
    WriteFile("/etc/ntp.conf", "server " + std::string(130, 'x') + "\n");
    ClearSyslog();
    EXPECT_EQ(KIVOTimeUpdateConf("server", "server y"), -1);
    EXPECT_TRUE(SyslogContains("Failed to get line in ntp.conf"));
}

// Zone files from Debian's tzdata, laid out as the device keeps them.
class Zone : public testing::Test {
protected:
    // Runs once for the suite, as the tests do not change the zone files; SetUp puts the settings
    // back before each test.
    static void SetUpTestSuite()
    {
        // A TZ variable takes precedence over /etc/localtime in the C library and would hide the
        // zone changes under test.
        unsetenv("TZ");
        kivo::test::Run("mkdir -p /usr/share/zoneinfo/Timezone/Europe /etc/sysconfig");
        kivo::test::Run("cp /usr/share/zoneinfo/Europe/Berlin /usr/share/zoneinfo/Timezone/Europe/Berlin");
        kivo::test::Run("cp /usr/share/zoneinfo/Asia/Dubai /usr/share/zoneinfo/Timezone/Dubai");
        // A usable zone file without a line in tzlist below, needed for the case where the short
        // zone text is unknown.
        kivo::test::Run("cp /usr/share/zoneinfo/UTC /usr/share/zoneinfo/Timezone/Unlisted");
        kivo::test::Run("mkdir -p /usr/share/zoneinfo/Timezone/Folder");
        WriteFile("/outside-zone", ReadFile("/usr/share/zoneinfo/Asia/Dubai"));
        // The link sits inside the zone folder but leads out of it to a valid zone file, so
        // refusing it has to rest on where it points, not on its contents.
        kivo::test::Run("ln -sf /outside-zone /usr/share/zoneinfo/Timezone/Escape");
        // Each line pairs a zone name with its POSIX rule, the text that goes into /etc/TZ. POSIX
        // offsets count west as positive, so CET-1 is one hour ahead of UTC.
        WriteFile(kZoneDir + "tzlist", "Europe/Berlin=CET-1CEST,M3.5.0,M10.5.0/3\nDubai=<+04>-4\n");
    }
    // Puts Dubai in place in the four files, so a file that a call skips or wrongly changes stands
    // out.
    void SetUp() override
    {
        WriteFile(kInfo, "timezone=\"Dubai\"\n");
        WriteFile("/etc/TZ", "<+04>-4\n");
        WriteFile("/etc/sysconfig/clock", "ZONE=Timezone/Dubai\nUTC=false\nARC=false\n");
        WriteFile("/etc/localtime", ReadFile(kZoneDir + "Dubai"));
    }
};

TEST_F(Zone, SetInstallsEveryFileAndTheClockFollowsTheNewZone)
{
    ASSERT_EQ(KIVOZoneSet("Europe/Berlin"), 1);
    EXPECT_EQ(ReadFile("/etc/localtime"), ReadFile(kZoneDir + "Europe/Berlin"));
    EXPECT_EQ(Key("timezone"), "Europe/Berlin");
    EXPECT_EQ(ReadFile("/etc/TZ"), "CET-1CEST,M3.5.0,M10.5.0/3\n");
    // The UTC key carries whether the zone has summer time: true for Berlin, false for Dubai.
    // KIVOZoneIsDayLightSaving gives the matching 1 and 0 below.
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Europe/Berlin\nUTC=true\nARC=false\n");
    // The first number is minutes west of Greenwich. Berlin's standard hour ahead gives -60 and
    // Dubai's four hours give -240; Berlin's summer hour is not counted.
    EXPECT_EQ(ReadFile(PLATFORM_SIM_KERNEL_TZ), "-60 0\n");
    std::string dump;
    // zdump reads the installed file on its own, so the summer time change is confirmed without
    // the library's help.
    ASSERT_EQ(kivo::test::Run("zdump -v -c 2020,2021 /etc/localtime", &dump), 0);
    EXPECT_NE(dump.find("isdst=1"), std::string::npos) << dump;
    int dst = -1;
    ASSERT_EQ(KIVOZoneIsDayLightSaving(&dst), 0);
    EXPECT_EQ(dst, 1);

    // Back to a zone without summer time: the flag is the new zone's, not the
    // one this process had loaded before.
    ASSERT_EQ(KIVOZoneSet("Dubai"), 1);
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Dubai\nUTC=false\nARC=false\n");
    EXPECT_EQ(ReadFile(PLATFORM_SIM_KERNEL_TZ), "-240 0\n");
    ASSERT_EQ(kivo::test::Run("zdump -v -c 2020,2021 /etc/localtime", &dump), 0);
    EXPECT_EQ(dump.find("isdst=1"), std::string::npos) << dump;
    ASSERT_EQ(KIVOZoneIsDayLightSaving(&dst), 0);
    EXPECT_EQ(dst, 0);
}

// The zone is set again at every start-up: a zone already in place is
// neither copied nor written again, while the kernel still learns it.
TEST_F(Zone, SettingTheZoneInPlaceWritesNothing)
{
    ASSERT_EQ(KIVOZoneSet("Europe/Berlin"), 1);
    struct stat before {}, after {};
    ASSERT_EQ(stat("/etc/localtime", &before), 0);
    // A wrong kernel value is set first, so the -60 checked below must come from the next call
    // even though the files are already right.
    WriteFile(PLATFORM_SIM_KERNEL_TZ, "0 0\n");
    // Rewriting a file or running cp would have to go through at least one of these system calls.
    SyscallTrace trace("execve,openat,fsync,rename,renameat,renameat2");
    ASSERT_TRUE(trace.ok());
    ASSERT_EQ(KIVOZoneSet("Europe/Berlin"), 1);
    std::string written;
    for (const auto& c : trace.Stop())
        if ((c.find("execve") == 0 || c.find("O_WRONLY") != std::string::npos || c.find("O_RDWR") != std::string::npos ||
             c.find("fsync") == 0 || c.find("rename") == 0) &&
            c.find(PLATFORM_SIM_KERNEL_TZ) == std::string::npos && c.find("/tmp/lock/") == std::string::npos)
            written += c + "\n";
    EXPECT_EQ(written, "");
    ASSERT_EQ(stat("/etc/localtime", &after), 0);
    // Replacing the file by a rename would give it another inode, even with the same contents.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(PLATFORM_SIM_KERNEL_TZ), "-60 0\n");
    // The kernel's record of the same zone is left as it stands.
    struct stat recorded {}, again {};
    ASSERT_EQ(stat(PLATFORM_SIM_KERNEL_TZ, &recorded), 0);
    ASSERT_EQ(KIVOZoneSet("Europe/Berlin"), 1);
    ASSERT_EQ(stat(PLATFORM_SIM_KERNEL_TZ, &again), 0);
    // Writing the same text again would still move the modification time, so equal times show
    // there was no write.
    EXPECT_EQ(again.st_mtim.tv_nsec, recorded.st_mtim.tv_nsec);
    EXPECT_EQ(again.st_mtim.tv_sec, recorded.st_mtim.tv_sec);

    // A zone file that differs from the zone's is copied again.
    WriteFile("/etc/localtime", "stale\n");
    ASSERT_EQ(KIVOZoneSet("Europe/Berlin"), 1);
    EXPECT_EQ(ReadFile("/etc/localtime"), ReadFile(kZoneDir + "Europe/Berlin"));
}

TEST_F(Zone, RefusedNamesChangeNothing)
{
    // "Europe/../Dubai" would end at a real zone but is refused for its dot-dot part. "Folder"
    // exists but is a directory, "Escape" leads out of the zone folder, and "Dubai\n" would put a
    // line break into the settings.
    const char* bad[] = {"Folder", "../../../etc/passwd", "Europe/../Dubai", "Escape", "Tok yo",
                         "Dubai\n", "Missing", ""};
    for (const char* z : bad) {
        SCOPED_TRACE(z);
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVOZoneSet(z), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        EXPECT_EQ(ReadFile("/etc/localtime"), ReadFile(kZoneDir + "Dubai"));
        EXPECT_EQ(Key("timezone"), "Dubai");
        EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Dubai\nUTC=false\nARC=false\n");
    }
    EXPECT_EQ(KIVOZoneSet(nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Zone, UnlistedZoneKeepsTheShortZoneFile)
{
    ClearSyslog();
    ASSERT_EQ(KIVOZoneSet("Unlisted"), 1);
    // The old Dubai rule stays because tzlist has none for this zone. The other files still move
    // to the new zone, and the call succeeds with a log line.
    EXPECT_EQ(ReadFile("/etc/TZ"), "<+04>-4\n");
    EXPECT_EQ(ReadFile("/etc/localtime"), ReadFile(kZoneDir + "Unlisted"));
    EXPECT_EQ(Key("timezone"), "Unlisted");
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Unlisted\nUTC=false\nARC=false\n");
    EXPECT_TRUE(SyslogContains("Failed to get the short zone [Unlisted]"));
}

TEST_F(Zone, GetReportsTheSizeAndFitsExactly)
{
    WriteFile(kInfo, "timezone=\"Europe/Berlin\"\n");
    int needed = 0;
    // A null buffer with size 0 asks for the size: 13 characters of "Europe/Berlin" plus the
    // terminator make 14. A null buffer with any other size, such as 4 below, is an error.
    ASSERT_EQ(KIVOZoneGet(nullptr, 0, &needed), 0);
    EXPECT_EQ(needed, 14);
    char buf[14];
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOZoneGet(buf, 13, &needed), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(KIVOZoneGet(buf, 14, &needed), 0);
    EXPECT_STREQ(buf, "Europe/Berlin");
    EXPECT_EQ(KIVOZoneGet(buf, 14, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOZoneGet(nullptr, 4, &needed), -1);
    WriteFile(kInfo, "hostname=\"nas\"\n");
    EXPECT_EQ(KIVOZoneGet(buf, 14, &needed), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    // needed held 14 from the calls before, so 0 shows that it is reset when no zone is set.
    EXPECT_EQ(needed, 0);
}

TEST(DayLight, ReadsTheClockFile)
{
    // "true" counts in any letter case and other words, such as yes, mean off. Without a UTC line
    // the call fails but still sets the flag to 0, which the starting value of 7 makes visible.
    const struct {
        const char* clock;
        int result, flag;
    } cases[] = {{"ZONE=x\nUTC=TRUE\n", 0, 1}, {"UTC=true\n", 0, 1}, {"UTC=false\n", 0, 0},
                 {"UTC=yes\n", 0, 0},        {"ZONE=x\n", -1, 0}};
    for (const auto& c : cases) {
        WriteFile("/etc/sysconfig/clock", c.clock);
        int flag = 7;
        EXPECT_EQ(KIVOZoneIsDayLightSaving(&flag), c.result) << c.clock;
        EXPECT_EQ(flag, c.flag) << c.clock;
    }
    EXPECT_EQ(KIVOZoneIsDayLightSaving(nullptr), -1);
}

TEST(DateGet, LocalTimeAsNumbers)
{
    // Six numbers starting with year, month and day. The time of day is not compared, since the
    // clock may move on between the two reads.
    int d[6];
    const time_t before = time(nullptr);
    ASSERT_EQ(KIVODateGet(d), 0);
    struct tm tm;
    localtime_r(&before, &tm);
    EXPECT_EQ(d[0], tm.tm_year + 1900);
    EXPECT_EQ(d[1], tm.tm_mon + 1);  // January is 1
    EXPECT_EQ(d[2], tm.tm_mday);
    EXPECT_GE(d[1], 1);
    EXPECT_LE(d[1], 12);
}

}  // namespace
