/*
 * Follows a text message from the settings file to the HTTP request that a gateway would receive.
 * Conf writes the settings, a test may then edit that text in place, and Send runs the sender,
 * whose result shows in the sink, the log, the recorded wget arguments and the time stamp in /tmp.
 * Conf has to come before Send, and edits have to be written back before it. The last test reads
 * the settings through the library calls instead.
 */
#include <sys/stat.h>
#include <sys/wait.h>

#include "kivo_notify.h"
#include "kvlib_error.h"
#include "notify_env.h"

using namespace kivo::test;

namespace {

// Holds the time of the last message as decimal seconds. SetUp removes it so that one test's
// message cannot hold back the next test's.
const char* kLast = "/tmp/LastSmsTime.Management";

}  // namespace

class Sms : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterNotifyNetwork(); }
    void SetUp() override
    {
        InstallNotifyDevice("[Full]\nSubject: Disk %HOSTNAME% full & 100%\n");
        // Debian's wget, behind a wrapper that keeps its arguments.
        InstallFake("/usr/kivo/bin/wget",
                    "echo \"$@\" >> /tmp/fake.wget.args\nexec /usr/bin/wget -q \"$@\"\n");
        // The wrapper appends to this file, so lines left by an earlier test would be counted as
        // calls of this one.
        RemoveAll("/tmp/fake.wget.args");
        RemoveAll(kLast);
        RemoveAll("/tmp/LastSmsTime.Surveillance");
    }
    // An empty tmpl selects the default template with all four placeholders. There the phone is
    // followed by another parameter, which the prefix test needs to find its end.
    void Conf(const std::string& extra = "", const std::string& tmpl = "")
    {
        WriteSmsConf(tmpl.empty() ? sink.base() + "send?u=@@USER@@&p=@@PASS@@&to=@@PHONE@@&t=@@TEXT@@"
                                  : tmpl,
                     extra);
    }
    void Send(int mode = SMS_PHONE_AS_IS)
    {
        KIVOSmsSendMessage("Full", nullptr, nullptr, SMS_INTERVAL_MANAGEMENT, mode);
    }
    HttpSink sink;
};

TEST_F(Sms, UrlIsFilledAndEscaped)
{
    WriteFile("/usr/kivo/etc/kivosms.conf", "");
    Conf();
    // user and password that would change the request
    std::string conf = ReadFile("/usr/kivo/etc/kivosms.conf");
    conf.replace(conf.find("user=alice"), 10, "user=al&ce");
    conf.replace(conf.find("passwd="), 7, "passwd=" + Encrypted("p#ss?%+w"));
    conf.replace(conf.find("phone1code=886"), 14, "phone1code=+886");
    WriteFile("/usr/kivo/etc/kivosms.conf", conf);
    Send();
    const auto reqs = sink.WaitFor(1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    // Reserved characters inside values are escaped: p#ss?%+w becomes p%23ss%3F%25%2Bw, and the &
    // in the user name cannot start a new parameter. Spaces in the text become plus signs.
    EXPECT_EQ(reqs[0].target, "/send?u=al%26ce&p=p%23ss%3F%25%2Bw&to=%2B886912345678"
                              "&t=Disk+nas+full+%26+100%25");
    // The password reaches neither wget's arguments nor the log.
    const auto args = ReadFakeArgs("wget");
    ASSERT_EQ(args.size(), 1u);
    // With -i - wget reads the URL from its standard input, so the command line holds no part of
    // it.
    EXPECT_EQ(args[0], "-O - -i -");
    for (const auto& line : SyslogLines())
        EXPECT_EQ(line.find("p%23ss"), std::string::npos) << line;
}

TEST_F(Sms, PhonePrefixModes)
{
    // In the by-setting mode a missing prefix key counts as a plus sign, and only a key that is
    // present but empty turns it off.
    const struct {
        int mode;
        const char* code;
        const char* setting;
        const char* want;
    } cases[] = {
        {SMS_PHONE_AS_IS, "886", "", "886912345678"},
        {SMS_PHONE_PLUS, "886", "", "%2B886912345678"},
        {SMS_PHONE_BY_SETTING, "886", "sms_phone1_prefix=\"\"\n", "886912345678"},
        {SMS_PHONE_BY_SETTING, "886", "", "%2B886912345678"},
        {SMS_PHONE_BY_SETTING, "886", "sms_phone1_prefix=\"+\"\n", "%2B886912345678"},
        {SMS_PHONE_AS_IS, "+886", "", "%2B886912345678"},
        {SMS_PHONE_PLUS, "+886", "", "%2B+886912345678"},
    };
    for (const auto& c : cases) {
        Conf();
        std::string conf = ReadFile("/usr/kivo/etc/kivosms.conf");
        conf.replace(conf.find("phone1code=886"), 14, std::string("phone1code=") + c.code);
        WriteFile("/usr/kivo/etc/kivosms.conf", conf);
        WriteFile(kInfo, std::string("maillang=\"enu\"\n") + c.setting);
        sink.Clear();
        Send(c.mode);
        const auto reqs = sink.WaitFor(1);
        ASSERT_EQ(reqs.size(), 1u) << c.mode;
        const std::string& t = reqs[0].target;
        const size_t at = t.find("to=");
        // Takes the value between "to=" and the next &. With at 20 and the & at 35, the length is
        // 35 - 20 - 3 = 12, the digits of 886912345678.
        EXPECT_EQ(t.substr(at + 3, t.find('&', at) - at - 3), c.want) << c.mode << " " << c.code;
    }
}

TEST_F(Sms, SecondPhoneAndMissingText)
{
    Conf("phone2code=1\nphone2num=5550100\n");
    std::string conf = ReadFile("/usr/kivo/etc/kivosms.conf");
    // The later, complete keys are the ones read.
    conf.replace(conf.find("phone2code=\n"), 12, "");
    // The newline in the search text makes it match only the empty key, not the filled one added
    // through extra.
    conf.replace(conf.find("phone2num=\n"), 11, "");
    WriteFile("/usr/kivo/etc/kivosms.conf", conf);
    Send(SMS_PHONE_PLUS);
    auto reqs = sink.WaitFor(2);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_NE(reqs[1].target.find("to=%2B15550100"), std::string::npos);

    sink.Clear();
    // This template has no @@TEXT@@. The message must be refused before wget starts, which the
    // missing argument file proves better than the short wait on the sink.
    Conf("", sink.base() + "send?to=@@PHONE@@&u=@@USER@@&p=@@PASS@@");
    ClearSyslog();
    RemoveAll("/tmp/fake.wget.args");
    Send();
    EXPECT_TRUE(SyslogContains("Failed to replace URL template."));
    EXPECT_TRUE(sink.WaitFor(1, 300).empty());
    EXPECT_FALSE(FileExists("/tmp/fake.wget.args"));
}

TEST_F(Sms, Interval)
{
    Conf();
    std::string conf = ReadFile("/usr/kivo/etc/kivosms.conf");
    conf.replace(conf.find("interval=0"), 10, "interval=5");
    WriteFile("/usr/kivo/etc/kivosms.conf", conf);
    const long now = static_cast<long>(::time(nullptr));
    // The interval is in minutes and the rows are in seconds: 240 is below the limit of 300, and
    // exactly 300 is enough. A stamp one hour in the future must not block sending.
    const struct {
        long ago;
        bool sent;
    } cases[] = {{4 * 60, false}, {5 * 60, true}, {-3600, true}};
    for (const auto& c : cases) {
        const std::string old = std::to_string(now - c.ago);
        WriteFile(kLast, old, 0600);
        sink.Clear();
        Send();
        EXPECT_EQ(sink.WaitFor(1, c.sent ? 5000 : 300).size(), c.sent ? 1u : 0u) << c.ago;
        // A refused message leaves the stamp alone, so repeated attempts do not put off the next
        // permitted one.
        if (c.sent)
            EXPECT_GE(std::stol(ReadFile(kLast)), now) << c.ago;
        else
            EXPECT_EQ(ReadFile(kLast), old);
    }
    // No limit: nothing is recorded.
    RemoveAll(kLast);
    // A first argument of 0 turns the limit off, so the check passes without creating the stamp.
    EXPECT_EQ(KIVOSmsIntervalCheck(0, 5, 1), 0);
    EXPECT_FALSE(FileExists(kLast));
    EXPECT_EQ(KIVOSmsIntervalCheck(1, 5, 7), -1);
    // A link planted in /tmp is never followed.
    ASSERT_EQ(::symlink("/etc/passwd", kLast), 0);
    EXPECT_EQ(KIVOSmsIntervalCheck(1, 5, 1), -1);
    RemoveAll(kLast);
}

TEST_F(Sms, TwoSendersAtOneInstantSendOnce)
{
    Conf();
    std::string conf = ReadFile("/usr/kivo/etc/kivosms.conf");
    conf.replace(conf.find("interval=0"), 10, "interval=5");
    WriteFile("/usr/kivo/etc/kivosms.conf", conf);
    // A stamp of 0 is long past, so the time alone would let both senders through. Checking and
    // renewing the stamp must act as one step for just one to win.
    WriteFile(kLast, "0", 0600);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t kids[2];
    for (pid_t& kid : kids) {
        kid = fork();
        if (kid == 0) {
            // Each child blocks here until the parent writes two bytes, one for each, so that both
            // start together.
            char c;
            (void)!read(go[0], &c, 1);
            Send();
            // Leaves at once, so the child does not run the fixture's teardown or the remaining
            // tests.
            _exit(0);
        }
    }
    (void)!write(go[1], "xx", 2);
    for (pid_t kid : kids)
        waitpid(kid, nullptr, 0);
    // Asks for two requests so that the wait runs on and a second message has time to show up.
    EXPECT_EQ(sink.WaitFor(2, 1000).size(), 1u);
}

TEST_F(Sms, Configuration)
{
    Conf();
    PKIVOSMSCONF conf = KIVOSmsConfGet();
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->enable, 1);
    EXPECT_STREQ(conf->szServer, "gw");
    KIVOSmsConfFree(conf);
    KIVOSMSSETTING s;
    ASSERT_EQ(KIVOSmsGet(&s), 0);
    EXPECT_STREQ(s.szPhone1, "886912345678");
    EXPECT_STREQ(s.szSeparator, "+");
    EXPECT_EQ(s.intervalOn, 0);
    KIVOSMSSETTING copy;
    ASSERT_EQ(KIVOSmsSettingCopy(&copy, &s), 0);
    EXPECT_STREQ(copy.szUrlTemplate, s.szUrlTemplate);
    // Compares addresses, not text: the copy must own its string, since both settings are freed
    // separately.
    EXPECT_NE(copy.szUrlTemplate, s.szUrlTemplate);
    KIVOSmsSettingFree(&copy);
    KIVOSmsSettingFree(&s);
    EXPECT_EQ(KIVOSmsIsEnabled(), 1);

    const std::string good = ReadFile("/usr/kivo/etc/kivosms.conf");
    // The first row cuts the text from interval= up to the next section, the second has only a
    // foreign section, and the third ends before sepchar.
    const struct {
        std::string text;
        int code;
    } bad[] = {{good.substr(0, good.find("interval=")) + good.substr(good.find("\n[gw]")), ERR_NOT_FOUND},
               {"[other]\na=b\n", ERR_SECTION_NOT_FOUND},
               {good.substr(0, good.find("sepchar")), ERR_NOT_FOUND}};
    for (const auto& b : bad) {
        WriteFile("/usr/kivo/etc/kivosms.conf", b.text);
        // Cleared so that the code checked below was set by this call and not by the row before.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOSmsGet(&s), -1) << b.text;
        EXPECT_EQ(KVLIBCErrGet(), b.code) << b.text;
    }
    RemoveAll("/usr/kivo/etc/kivosms.conf");
    EXPECT_EQ(KIVOSmsConfGet(), nullptr);
    EXPECT_EQ(KIVOSmsIsEnabled(), 0);
    EXPECT_EQ(KIVOSmsProviderGet(nullptr), nullptr);
}
