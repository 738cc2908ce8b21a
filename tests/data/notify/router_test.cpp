/*
 * Sends notifications from a fixture device and checks what leaves it on every channel: desktop
 * note, mail, SMS and push. The settings, filter and template files decide the outcome, while
 * local HTTP and SMTP sinks and fake tools record it. SetUp writes what the tests share but not
 * the info file, so each test calls Info before it sends. Sends made through the fixture's Send
 * are checked as soon as they return, apart from mail; the plain call in the last test is waited
 * for.
 */
#include "kivo_notify.h"
#include "notify_env.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

const char* kFilter = "/usr/kivo/etc/notification/notification_filter.setting";

}  // namespace

// The sinks are members, so they are constructed before SetUp runs and their addresses and ports
// can be written into the settings files.
class Router : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterNotifyNetwork(); }
    void SetUp() override
    {
        InstallNotifyDevice("[Disk]\nSubject: Disk on %HOSTNAME%\nBody.\n");
        kernel = std::make_unique<ProcDirShadow>("/proc/sys/kernel");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // the shadowed directory.
        ASSERT_TRUE(kernel->ok());
        kernel->Put("kivo_serial", "1130LWN012\n");
        // Both fakes pass the caller's arguments on to the real tool, so real requests reach the
        // sinks.
        InstallFake("/usr/kivo/bin/wget", "exec /usr/bin/wget -q \"$@\"\n");
        InstallFake("/usr/kivo/bin/curl", "exec /usr/bin/curl -s \"$@\"\n");
        WriteSmsConf(sms.base() + "send?t=@@TEXT@@&to=@@PHONE@@&u=@@USER@@&p=@@PASS@@");
        // Both server keys name the same sink. A count of 1 in a test therefore also shows that a
        // push does not go to the two servers at once.
        WriteFile("/etc.defaults/kivoinfo.conf",
                  "mailfrom=\"Disk Deck\"\npushservice_server_1=\"" + push.base() +
                      "\"\npushservice_server_2=\"" + push.base() + "\"\n");
        WriteFile("/etc.defaults/VERSION", "buildnumber=\"1300\"\n");
        push.Answer(200, "{\"success\":true}\n");
        mail = InstallSmtpLibrary();
    }
    // The mail checks need the SMTP stand-in, which the board's build has
    // not (no libcurl): a test run without them ends skipped, saying so.
    void SayWhenMailWasLeftOut()
    {
        // The skip returns from this helper only, not from the test, so tests call it last, after
        // the checks that need no mail.
        if (!mail)
            GTEST_SKIP() << "mail checks left out: no SMTP library stand-in in this build";
    }
    // Rewrites the whole info file. Pass mobile as false to leave out the enabling line when extra
    // sets that key itself.
    void Info(const std::string& extra, bool mobile = true)
    {
        WriteFile(kInfo, "maillang=\"enu\"\nunique=\"m\"\neventsmtp=\"127.0.0.1\"\neventport=\"" +
                             std::to_string(smtp.port()) +
                             "\"\neventmail1=\"one@example.org\"\npushservice_dk_info_updated=\"yes\"\n"
                             + std::string(mobile ? "pushservice_mobile_enabled=\"yes\"\n" : "") + extra);
    }
    // With 1 as the last argument, SMS and push are finished when the call returns, so tests count
    // their requests without waiting.
    int Send(const char* tag, PKVLIBSZHASH* vars = nullptr)
    {
        return KIVOSysNotifySendNotifictionEx(tag, vars, 1);
    }
    std::unique_ptr<ProcDirShadow> kernel;
    SmtpSink smtp;
    HttpSink sms, push;
    bool mail = false;
};

TEST_F(Router, FilterChoosesTheChannels)
{
    Info("");
    // The quoted value in the second row must read like a bare one. The third row has no entry for
    // the tag, which closes all three channels, yet the desktop note is still expected.
    const struct {
        const char* filter;
        size_t mails, sms, push;
    } cases[] = {{"Disk=mail\n", 1, 0, 0},
                 {"Disk=\"sms,mobile\"\n", 0, 1, 1},
                 {"Other=mail,sms,mobile\n", 0, 0, 0},
                 {"Disk=mail,sms,mobile\n", 1, 1, 1}};
    for (const auto& c : cases) {
        WriteFile(kFilter, c.filter);
        // Each row expects exactly one desktop note and exact request counts, so the records of
        // the row before have to go first.
        RemoveAll("/tmp/fake.kivoqelnotify.args");
        smtp.Clear();
        sms.Clear();
        push.Clear();
        ASSERT_EQ(Send("Disk"), 0) << c.filter;
        EXPECT_EQ(ReadFakeArgs("kivoqelnotify"),
                  (std::vector<std::string>{"@administrators qelnotify:system_event  Disk on nas"}))
            << c.filter;
        if (mail) {
            EXPECT_EQ(smtp.WaitFor(c.mails, 3000).size(), c.mails) << c.filter;
        }
        EXPECT_EQ(sms.Requests().size(), c.sms) << c.filter;
        EXPECT_EQ(push.Requests().size(), c.push) << c.filter;
    }
    SayWhenMailWasLeftOut();
}

TEST_F(Router, MissingFilterRunsTheRebuildTool)
{
    Info("");
    RemoveAll(kFilter);
    ASSERT_EQ(Send("Disk"), 0);
    const auto runs = ReadFakeArgs("notification_utils");
    // This must be fatal, because runs[0] is read next.
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], "--sync_setting");
    EXPECT_EQ(ReadFakeArgs("kivoqelnotify").size(), 1u);
    EXPECT_TRUE(sms.Requests().empty());
}

TEST_F(Router, LanguageAndTargetFilter)
{
    // "def" and a missing language both read the "enu" texts.
    WriteFile(kFilter, "Disk=mobile,msn,skype\n");
    Info("language=\"def\"\npushservice_mobile_enabled=\"no\"\npushservice_msn_enabled=\"yes\"\n"
         "pushservice_skype_enabled=\"yes\"\npushservice_msn_account_updated=\"yes\"\n"
         "pushservice_skype_account_updated=\"yes\"\n",
         false);
    ASSERT_EQ(Send("Disk"), 0);
    auto reqs = push.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The leading comma belongs to the expected value. The filter names mobile too, but the
    // settings switch it off, so it is absent.
    EXPECT_EQ(FormField(reqs[0].body, "target_filter"), ",msn,skype");
    // No variables given: the push still names the host.
    EXPECT_NE(FormField(reqs[0].body, "event_content").find("\"HOSTNAME\":\"nas\""), std::string::npos);

    // 15 is the length of the language line with its newline, so the key disappears without
    // leaving a blank line.
    WriteFile(kInfo, ReadFile(kInfo).replace(ReadFile(kInfo).find("language=\"def\"\n"), 15, ""));
    push.Clear();
    ASSERT_EQ(Send("Disk"), 0);
    EXPECT_EQ(push.Requests().size(), 1u);
}

TEST_F(Router, CustomisedTemplate)
{
    Info("");
    WriteFile(kFilter, "Disk=mail,mobile\n");
    WriteFile("/usr/kivo/etc/notification/mails", "[Disk]\nSubject: Custom disk text\nMine.\n");
    PKVLIBSZHASH vars = KVLIBCSzHashAlloc(512);
    KVLIBCSzHashSetValue(&vars, "%VOL%", "v1");
    ASSERT_EQ(Send("Disk", &vars), 0);
    KVLIBCSzHashFree(vars);
    EXPECT_EQ(ReadFakeArgs("kivoqelnotify"),
              (std::vector<std::string>{"@administrators qelnotify:system_event  Custom disk text"}));
    const auto reqs = push.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const std::string content = FormField(reqs[0].body, "event_content");
    // rfind with position 0 matches only at the start, so raw_data has to be the first member. The
    // next check shows that %VOL% loses its percent signs as a key.
    EXPECT_EQ(content.rfind("{\"raw_data\":\"Custom disk text\",", 0), 0u) << content;
    EXPECT_NE(content.find("\"VOL\":\"v1\""), std::string::npos);
    if (mail) {
        const auto mails = smtp.WaitFor(1);
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_NE(mails[0].data.find("Mine."), std::string::npos);
    }
    SayWhenMailWasLeftOut();
}

TEST_F(Router, UnreadableSettingsSendNothing)
{
    Info("");
    WriteFile(kFilter, "Disk=mail,sms,mobile\n");
    // Losing the SMS settings alone stops the whole send, including the desktop note that ignores
    // the filter.
    RemoveAll("/usr/kivo/etc/kivosms.conf");
    ClearSyslog();
    EXPECT_EQ(Send("Disk"), -1);
    EXPECT_TRUE(SyslogContains("KIVOSmsGet failed"));
    EXPECT_FALSE(FileExists("/tmp/fake.kivoqelnotify.args"));
    EXPECT_EQ(KIVOSysNotifySendByTag(nullptr, nullptr, kFilter, nullptr, 1, 2), -1);
    EXPECT_EQ(KIVOSysNotifySendByTag("Disk", nullptr, nullptr, nullptr, 1, 2), -1);
    // A template directory without the tag's section.
    WriteSmsConf(sms.base() + "send?t=@@TEXT@@&to=@@PHONE@@&u=@@USER@@&p=@@PASS@@");
    // The SMS settings were put back just before, so this failure comes from the template
    // directory.
    EXPECT_EQ(KIVOSysNotifySendByTag("Disk", "/tmp/nodir/", kFilter, nullptr, 1, 2), -1);
    EXPECT_FALSE(FileExists("/tmp/fake.kivoqelnotify.args"));
    // A null filter path answers 0, while the form without a path answers 1 from the filter
    // written above.
    EXPECT_EQ(KIVOSysNotifyFilterCheckEx("Disk", "mail", nullptr), 0);
    EXPECT_EQ(KIVOSysNotifyFilterCheck("Disk", "mail"), 1);
}

TEST_F(Router, BackgroundChannelsArriveLater)
{
    Info("");
    WriteFile(kFilter, "Disk=mail,sms,mobile\n");
    // Success here does not mean delivery, so every count below is waited for.
    ASSERT_EQ(KIVOSysNotifySendNotifiction("Disk", nullptr), 0);
    EXPECT_EQ(sms.WaitFor(1, 10000).size(), 1u);
    EXPECT_EQ(push.WaitFor(1, 10000).size(), 1u);
    if (mail) {
        EXPECT_EQ(smtp.WaitFor(1, 10000).size(), 1u);
    }
    SayWhenMailWasLeftOut();
}
