// The PPPoE client, the DDNS daemon and the FTP daemon, as the library
// drives them: their start scripts are fakes that record their arguments and
// exit as a file says; the daemons are stand-ins carrying their names that
// record SIGHUP, each ended by its pid.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "devroot.h"
#include "helper_process.h"
#include "kivo_netd.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::test;

namespace {

// Installs a script that appends its arguments as one line per run, so the number of lines is the
// number of calls. The exit code is read from its file at run time and is 0 when that file is
// missing.
void Fake(const std::string& path, const std::string& name)
{
    InstallFake(path, "echo \"$@\" >> /tmp/fake." + name + ".args\n"
                      "exit $(cat /tmp/fake." + name + ".exit 2>/dev/null || echo 0)");
}

// Takes effect at the script's next run, without installing it again, and stays until it is
// changed or the fixture removes the file.
void FakeExit(const std::string& name, int code)
{
    WriteFile("/tmp/fake." + name + ".exit", std::to_string(code));
}

std::string Setting(const char* key)
{
    char v[64] = {};
    return KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", key, v, sizeof v, 0) > 0 ? v : "<none>";
}


}  // namespace

// Gives each test fresh fakes, no PPP files, no pid files and a settings file without the PPPoE
// and FTP keys, so that whatever a test finds there was written by its own calls.
class NetDaemons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Call records and exit codes lie in /tmp and would outlast a test; a leftover code would
        // make the next fake fail, and leftover lines would spoil the counts.
        for (const char* n : {"adsl-start", "adsl-stop", "S09DDNS.sh", "S99ftpd.sh"}) {
            RemoveAll(std::string("/tmp/fake.") + n + ".args");
            RemoveAll(std::string("/tmp/fake.") + n + ".exit");
        }
        Fake("/usr/sbin/adsl-start", "adsl-start");
        Fake("/usr/sbin/adsl-stop", "adsl-stop");
        Fake("/usr/kivo/etc/rc.d/S09DDNS.sh", "S09DDNS.sh");
        Fake("/usr/kivo/etc/rc.d/S99ftpd.sh", "S99ftpd.sh");
        RemoveAll("/etc/ppp");
        RemoveAll("/var/run/ddnsd.pid");
        RemoveAll("/var/run/heartbeatd.pid");
        WriteFile("/etc/kivoinfo.conf", "hostname=\"nas\"\n");
    }
};

// Connected means the setting is yes and the client runs. With fix set, a yes without a client is
// rewritten to "no". A client running against a "no" is stopped once, even without fix. A missing
// key is not created.
TEST_F(NetDaemons, PppoeConnectedFollowsTheSettingAndTheClient)
{
    const struct {
        const char* setting;  // nullptr: no key
        bool client;
        int fix;
        int result;
        const char* after;
        size_t stops;
    } cases[] = {
        {"yes", true, 0, 1, "yes", 0},  {"YES", true, 1, 1, "YES", 0},
        {"yes", false, 0, 0, "yes", 0}, {"yes", false, 1, 0, "no", 0},
        {"no", true, 0, 0, "no", 1},    {"no", false, 1, 0, "no", 0},
        {nullptr, false, 1, 0, "<none>", 0},
    };
    for (const auto& c : cases) {
        WriteFile("/etc/kivoinfo.conf",
                  c.setting ? std::string("pppoe_enable=\"") + c.setting + "\"\n" : "x=\"1\"\n");
        // The record grows with each call, so it is cleared to make the count belong to this row
        // alone.
        RemoveAll("/tmp/fake.adsl-stop.args");
        std::unique_ptr<NamedHelper> client;
        if (c.client)
            client = std::make_unique<NamedHelper>("/usr/sbin/adsl-connect", "adsl");
        const std::string what = std::string(c.setting ? c.setting : "none") + (c.client ? " client" : "") +
                                 " fix " + std::to_string(c.fix);
        EXPECT_EQ(KIVOPPPoEIsConnected(c.fix), c.result) << what;
        EXPECT_EQ(Setting("pppoe_enable"), c.after) << what;
        EXPECT_EQ(ReadFakeArgs("adsl-stop").size(), c.stops) << what;
    }
}

// Status 19 of the start script is passed on to the caller, while another failure such as 3
// becomes -1. After either one the setting reads "no", although the first row had left it at
// "yes".
TEST_F(NetDaemons, PppoeEnableAndTheStartScriptsStatus)
{
    const struct {
        int exitCode;
        int result;
        const char* after;
    } cases[] = {{0, 0, "yes"}, {19, 19, "no"}, {3, -1, "no"}};
    for (const auto& c : cases) {
        FakeExit("adsl-start", c.exitCode);
        EXPECT_EQ(KIVOPPPoEEnable(1), c.result) << c.exitCode;
        EXPECT_EQ(Setting("pppoe_enable"), c.after) << c.exitCode;
    }
    // Switching off succeeds even when the stop script fails, unlike switching on.
    FakeExit("adsl-stop", 1);
    EXPECT_EQ(KIVOPPPoEEnable(0), 0);
    EXPECT_EQ(Setting("pppoe_enable"), "no");
    EXPECT_EQ(ReadFakeArgs("adsl-start").size(), 3u);
    EXPECT_EQ(ReadFakeArgs("adsl-stop").size(), 1u);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVOPPPoEEnable(2), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // The logged text is compared letter for letter, so the spelling here has to follow the
    // library's message.
    EXPECT_TRUE(SyslogContains("Invaild Argument ((op == 1 || op == 0))=[0]"));
}

// An unescaped # could start a comment, so both files store the user as a\#b and reading takes the
// backslash off again. Writing replaces the whole secrets file, so the old line is gone, and
// leaves it with mode 0600.
TEST_F(NetDaemons, PppoeAccountRoundTripWithEscapedUser)
{
    KIVOPPPOECONF in{};
    std::strcpy(in.szInterface, "eth0");
    std::strcpy(in.szUser, "a#b");
    std::strcpy(in.szPassword, "s3cret");
    WriteFile("/etc/ppp/pap-secrets", "old\t*\tline\n");
    ASSERT_EQ(KIVOPPPoEConfSet(&in), 0);
    EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth0\nUSER=a\\#b\n");
    EXPECT_EQ(ReadFile("/etc/ppp/pap-secrets"), "a\\#b\t*\ts3cret\n");
    struct stat st;
    ASSERT_EQ(stat("/etc/ppp/pap-secrets", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    KIVOPPPOECONF out;
    // The junk fill makes sure that the strings and their terminators come from the call and not
    // from memory that happened to be zero.
    std::memset(&out, 0x5A, sizeof out);
    ASSERT_EQ(KIVOPPPoEConfGet(&out), 0);
    EXPECT_STREQ(out.szInterface, "eth0");
    EXPECT_STREQ(out.szUser, "a#b");
    EXPECT_STREQ(out.szPassword, "s3cret");

    // Shell words in the user name stay one word of the sourced file.
    std::strcpy(in.szUser, "me@isp $(reboot) `x`;*");
    ASSERT_EQ(KIVOPPPoEConfSet(&in), 0);
    // Blanks, $, parentheses, backticks, ; and * each get a backslash, while @ stays as it is. The
    // backslashes appear doubled here because of the C++ literal.
    EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth0\nUSER=me@isp\\ \\$\\(reboot\\)\\ \\`x\\`\\;\\*\n");
    std::string word;
    // A real shell sources the file and prints the value: had one character been left bare, the
    // name would be split or a command in it would run.
    ASSERT_EQ(kivo::test::Run(". /etc/ppp/pppoe.conf && printf %s \"$USER\"", &word), 0);
    EXPECT_EQ(word, "me@isp $(reboot) `x`;*");
    ASSERT_EQ(KIVOPPPoEConfGet(&out), 0);
    EXPECT_STREQ(out.szUser, in.szUser);
    EXPECT_STREQ(out.szPassword, "s3cret");
}

// The reader skips comments, lines without the star and lines without a password, and takes the
// first complete line for the user. A password of 40 digits is cut to 31. No matching line gives
// an empty password and still succeeds.
TEST_F(NetDaemons, PppoeSecretsLines)
{
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth1\nUSER=bob\n");
    const struct {
        const char* secrets;
        const char* password;
    } cases[] = {
        {"# bob * commented\nalice\t*\tapw\n  bob  *  bpw  \n", "bpw"},
        {"bob no-star\nbob\t*\t\nbob *\tsecond\n", "second"},
        {"bob\t*\t0123456789012345678901234567890123456789\n", "0123456789012345678901234567890"},
        {"alice\t*\tapw\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        WriteFile("/etc/ppp/pap-secrets", c.secrets);
        KIVOPPPOECONF out;
        ASSERT_EQ(KIVOPPPoEConfGet(&out), 0) << c.secrets;
        EXPECT_STREQ(out.szUser, "bob");
        EXPECT_STREQ(out.szPassword, c.password) << c.secrets;
    }
    KIVOPPPOECONF out;
    // A missing user is accepted and read as empty, but a missing interface or a missing secrets
    // file fails the call.
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth1\n");
    EXPECT_EQ(KIVOPPPoEConfGet(&out), 0);
    EXPECT_STREQ(out.szUser, "");
    WriteFile("/etc/ppp/pppoe.conf", "USER=bob\n");
    EXPECT_EQ(KIVOPPPoEConfGet(&out), -1);
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth1\nUSER=bob\n");
    RemoveAll("/etc/ppp/pap-secrets");
    EXPECT_EQ(KIVOPPPoEConfGet(&out), -1);
    EXPECT_EQ(KIVOPPPoEConfGet(nullptr), -1);
}

TEST_F(NetDaemons, PppoeAccountRefusesWhatWouldAddLinesAndReportsAFailedRename)
{
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth0\nUSER=bob\n");
    WriteFile("/etc/ppp/pap-secrets", "bob\t*\tpw\n", 0600);
    KIVOPPPOECONF bad[4] = {};
    // Every entry starts out valid and then gets one bad field, so each refusal can be put down to
    // that field alone.
    for (auto& b : bad) {
        std::strcpy(b.szInterface, "eth0");
        std::strcpy(b.szUser, "bob");
        std::strcpy(b.szPassword, "pw");
    }
    std::strcpy(bad[0].szUser, "bob\nmallory");
    std::strcpy(bad[1].szPassword, "pw\nmallory\t*\tx");
    std::strcpy(bad[2].szInterface, "eth0;reboot");
    std::strcpy(bad[3].szPassword, "tab\there");
    for (auto& b : bad) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOPPPoEConfSet(&b), -1) << b.szUser << "/" << b.szInterface;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    // Both files keep their old text, which means the values are checked before anything is
    // written.
    EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth0\nUSER=bob\n");
    EXPECT_EQ(ReadFile("/etc/ppp/pap-secrets"), "bob\t*\tpw\n");
    EXPECT_EQ(KIVOPPPoEConfSet(nullptr), -1);

    // The secrets file cannot be replaced: the answer says so.
    RemoveAll("/etc/ppp/pap-secrets");
    // This makes the secrets path a directory with a file in it, which a rename of a regular file
    // cannot replace.
    WriteFile("/etc/ppp/pap-secrets/keep", "");
    // The first bad entry differed from a valid one only in its user, so with "bob" restored the
    // failure must come from the file and not from the values.
    KIVOPPPOECONF good = bad[0];
    std::strcpy(good.szUser, "bob");
    EXPECT_EQ(KIVOPPPoEConfSet(&good), -1);
}

// An answer of 1 means the action was carried out, 0 that there was nothing to do, and -1 that it
// failed. The unknown action 0 also answers 1, but runs no script.
TEST_F(NetDaemons, DdnsActions)
{
    // Not running: stop and reload do nothing.
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_STOP), 0);
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_RELOAD), 0);
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(0), 1);
    EXPECT_TRUE(ReadFakeArgs("S09DDNS.sh").empty());
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_START), 1);
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_RESTART), 1);
    FakeExit("S09DDNS.sh", 1);
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_RESTART), -1);
    // A start is passed to the script as "restart" too, and the run that failed is recorded like
    // the others, hence three equal entries.
    EXPECT_EQ(ReadFakeArgs("S09DDNS.sh"), (std::vector<std::string>{"restart", "restart", "restart"}));

    FakeExit("S09DDNS.sh", 0);
    NamedHelper ddnsd("/usr/kivo/sbin/ddnsd", "ddnsd", "/var/run/ddnsd.pid");
    {
        // The companion lives only inside this block, while ddnsd keeps running to the end of the
        // test.
        NamedHelper heartbeat("heartbeatd", "heartbeatd", "/var/run/heartbeatd.pid");
        EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_RELOAD), 1);
        EXPECT_EQ(ddnsd.Hups(1), 1u);
        EXPECT_EQ(heartbeat.Hups(1), 1u);
    }
    // The heartbeat companion is gone: only logged.
    RemoveAll("/var/run/heartbeatd.pid");
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_RELOAD), 1);
    // The helper counts over its whole life: one signal from the reload inside the block and one
    // from this reload.
    EXPECT_EQ(ddnsd.Hups(2), 2u);
    // A pid file whose text is a command is a number or nothing.
    WriteFile("/var/run/ddnsd.pid", "`touch /tmp/ran`\n");
    // The pid file now holds a command in backticks. The reload must fail without handing the text
    // to a shell, which would have created /tmp/ran.
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_RELOAD), -1);
    EXPECT_FALSE(FileExists("/tmp/ran"));
    // Stopping still works with the unusable pid file, since the helper is running and the stop
    // goes through the script.
    EXPECT_EQ(KIVOServiceDDNSDaemonAction(KIVO_DDNS_STOP), 1);
    EXPECT_EQ(ReadFakeArgs("S09DDNS.sh").back(), "stop");
}

// The switch is saved before the script's outcome matters: it reads "no" after a script that exits
// with 5, which is no failure, and "yes" after a missing script, which is. Running needs both the
// setting and a live daemon.
TEST_F(NetDaemons, FtpSwitchAndRunningTest)
{
    EXPECT_EQ(KIVOServiceFTPSet(1), 0);
    EXPECT_EQ(Setting("runftpd"), "yes");
    FakeExit("S99ftpd.sh", 5);
    EXPECT_EQ(KIVOServiceFTPSet(0), 0);
    EXPECT_EQ(Setting("runftpd"), "no");
    EXPECT_EQ(ReadFakeArgs("S99ftpd.sh"), (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(KIVOServiceFTPSet(2), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    RemoveAll("/usr/kivo/etc/rc.d/S99ftpd.sh");
    EXPECT_EQ(KIVOServiceFTPSet(1), -1);
    EXPECT_EQ(Setting("runftpd"), "yes");

    const struct {
        const char* setting;
        bool daemon;
        int result;
    } cases[] = {{"yes", true, 1}, {"YES", true, 1}, {"yes", false, 0}, {"no", true, 0}, {nullptr, true, 0}};
    for (const auto& c : cases) {
        WriteFile("/etc/kivoinfo.conf", c.setting ? std::string("runftpd=\"") + c.setting + "\"\n" : "");
        // The helper ends with each round, so a daemon from one row cannot be found by the next.
        std::unique_ptr<NamedHelper> ftpd;
        if (c.daemon)
            ftpd = std::make_unique<NamedHelper>("/usr/sbin/ftpd", "ftpd");
        EXPECT_EQ(KIVOServiceFTPIsRunning(), c.result) << (c.setting ? c.setting : "none") << c.daemon;
    }
}
