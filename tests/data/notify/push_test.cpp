/*
 * Sends push events to two local HTTP sinks, whose addresses are configured as the first and the
 * second server, and checks the requests they received. A small script in place of curl hands its
 * arguments to the real one, so the requests are really made. What the code remembers between
 * calls, such as a finished registration, the last sending time and the interval, is kept as keys
 * in the configuration file. SetUp writes that file anew, and a test that wants a registered
 * device adds the key itself.
 */
#include <cstdlib>

#include "kivo_notify.h"
#include "kvlib_file.h"
#include "notify_env.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

std::string Key(const char* key)
{
    char v[256] = {};
    return KVLIBCFileGetKeyValue(kInfo, key, v, sizeof v, 0) > 0 ? v : "<none>";
}

std::string Script(const SinkRequest& r)
{
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole target is returned.
    return r.target.substr(r.target.rfind('/') + 1);
}

std::vector<std::string> Scripts(const std::vector<SinkRequest>& reqs)
{
    std::vector<std::string> out;
    for (const auto& r : reqs)
        out.push_back(Script(r));
    return out;
}

}  // namespace

class Push : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterNotifyNetwork(); }
    void SetUp() override
    {
        InstallNotifyDevice("");
        // Made here rather than with the fixture, so that it covers /proc/sys/kernel after the
        // device files are installed and a failure can end the setup.
        kernel = std::make_unique<ProcDirShadow>("/proc/sys/kernel");
        ASSERT_TRUE(kernel->ok());
        kernel->Put("kivo_serial", "1130LWN012\n");
        InstallFake("/usr/kivo/bin/curl", "exec /usr/bin/curl -s \"$@\"\n");
        // The scripts' names are appended straight to these addresses.
        WriteFile("/etc.defaults/kivoinfo.conf", "pushservice_server_1=\"" + primary.base() +
                                                     "\"\npushservice_server_2=\"" + backup.base() +
                                                     "\"\n");
        WriteFile("/etc.defaults/VERSION", "buildnumber=\"1300\"\n");
        WriteFile(kInfo, "maillang=\"enu\"\nunique=\"kivo_x86_test\"\n");
        primary.Answer(200, "{\"success\":true}\n");
        backup.Answer(200, "{\"success\":true}\n");
        vars = KVLIBCSzHashAlloc(512);
        KVLIBCSzHashSetValue(&vars, "%CLIENT_IP%", "192.0.2.7");
        // The quotes and the backslash need escaping in JSON, and the ampersand would split the
        // form body if it were not encoded.
        KVLIBCSzHashSetValue(&vars, "%NOTE%", "say \"hi\" \\ & go");
    }
    void TearDown() override
    {
        KVLIBCSzHashFree(vars);
        // The time zone belongs to the process, not to the fixture; left set, it would reach the
        // tests that follow.
        unsetenv("TZ");
        tzset();
    }
    void Event(const char* filter = "mobile")
    {
        KIVOPushserviceSendNotificationForToken("system", "AutoBlockAdd", nullptr, filter, &vars,
                                                nullptr, 1);
    }
    std::unique_ptr<ProcDirShadow> kernel;
    // The sinks exist before SetUp runs, which needs their addresses for the configuration.
    HttpSink primary, backup;
    PKVLIBSZHASH vars = nullptr;
};

// The first event of an unregistered device makes two requests, the registration first, and both
// carry the same token. Success is remembered in the configuration, so the second event makes one.
TEST_F(Push, RegistersOnceThenSendsTheEvent)
{
    Event();
    auto reqs = primary.Requests();
    ASSERT_EQ(Scripts(reqs), (std::vector<std::string>{"register.php", "event.php"}));
    EXPECT_EQ(FormField(reqs[0].body, "action"), "dk_info");
    EXPECT_EQ(FormField(reqs[0].body, "model"), "kivo_x86_test");
    EXPECT_EQ(FormField(reqs[0].body, "dk_sn"), "1130LWN012");
    EXPECT_EQ(FormField(reqs[0].body, "dk_version"), "1300");
    const std::string token = FormField(reqs[0].body, "dk_token");
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Key("pushservice_dk_info_updated"), "yes");

    const std::string& body = reqs[1].body;
    EXPECT_EQ(FormField(body, "target_filter"), "mobile");
    EXPECT_EQ(FormField(body, "event_category"), "system");
    EXPECT_EQ(FormField(body, "dk_token"), token);
    const std::string content = FormField(body, "event_content");
    // These 33 characters are the fixed head of the JSON. The variables after it are searched for
    // one by one, since a hash promises no order, and their names have lost the percent signs.
    EXPECT_EQ(content.substr(0, 33), "{\"key\":\"AutoBlockAdd\",\"lan\":\"enu\"");
    EXPECT_NE(content.find(",\"CLIENT_IP\":\"192.0.2.7\""), std::string::npos) << content;
    EXPECT_NE(content.find(",\"NOTE\":\"say \\\"hi\\\" \\\\ & go\""), std::string::npos) << content;
    EXPECT_EQ(content.back(), '}');
    // Registered: the next event goes alone.
    primary.Clear();
    Event();
    EXPECT_EQ(Scripts(primary.Requests()), (std::vector<std::string>{"event.php"}));
    EXPECT_TRUE(backup.Requests().empty());
}

// Both servers answer with status 200, so the refusal can be seen in the body alone. The event is
// not sent to an unregistered device's server, and the key says "no".
TEST_F(Push, FailedRegistrationDropsTheEvent)
{
    primary.Answer(200, "{\"success\":false}\n", "register.php");
    backup.Answer(200, "{\"success\":false}\n", "register.php");
    ClearSyslog();
    Event();
    EXPECT_EQ(Scripts(primary.Requests()), (std::vector<std::string>{"register.php"}));
    EXPECT_EQ(Key("pushservice_dk_info_updated"), "no");
    EXPECT_TRUE(SyslogContains("Failed to update dk info to KNS server, response: {\"success\":false}"));
}

TEST_F(Push, MessengerAccounts)
{
    WriteFile(kInfo, ReadFile(kInfo) + "pushservice_dk_info_updated=\"yes\"\n");
    // Pending msn update without an account: dropped.
    Event("mobile,msn");
    EXPECT_TRUE(primary.Requests().empty());
    WriteFile(kInfo, ReadFile(kInfo) + "pushservice_msn_account=\"bob@example.org\"\n");
    Event(",msn");
    auto reqs = primary.Requests();
    // The account is made known before the event that is meant for it, and the key set afterwards
    // marks the update as done.
    ASSERT_EQ(Scripts(reqs), (std::vector<std::string>{"im.php", "event.php"}));
    EXPECT_EQ(FormField(reqs[0].body, "action"), "update_msn_account");
    EXPECT_EQ(FormField(reqs[0].body, "bot_name"), "true");
    EXPECT_EQ(FormField(reqs[0].body, "account"), "bob@example.org");
    EXPECT_EQ(FormField(reqs[1].body, "target_filter"), ",msn");
    EXPECT_EQ(Key("pushservice_msn_account_updated"), "yes");
    char response[256];
    primary.Clear();
    // A null account means cancel: the action changes and no account field is sent. A null in the
    // second argument is refused instead.
    ASSERT_EQ(KIVOPushserviceUpdateSkypeAccount(nullptr, "system", response, sizeof response), 0);
    reqs = primary.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(FormField(reqs[0].body, "action"), "cancel_skype_account");
    EXPECT_EQ(FormField(reqs[0].body, "account"), "<none>");
    EXPECT_EQ(KIVOPushserviceUpdateMsnAccount("x", nullptr, response, sizeof response), -1);
}

// A status of 500 counts as a failure even though the server answered, and the same script is then
// asked of the second server. The sending time is stored although the first one failed.
TEST_F(Push, BackupEndpointAndStatus)
{
    WriteFile(kInfo, ReadFile(kInfo) + "pushservice_dk_info_updated=\"yes\"\n");
    primary.Answer(500, "down\n");
    ClearSyslog();
    Event();
    EXPECT_EQ(Scripts(primary.Requests()), (std::vector<std::string>{"event.php"}));
    EXPECT_EQ(Scripts(backup.Requests()), (std::vector<std::string>{"event.php"}));
    EXPECT_TRUE(SyslogContains("Send KNS request to " + primary.base() + " failed, try " +
                               backup.base()));
    EXPECT_NE(Key("pushservice_last_sending_time"), "<none>");
    backup.Answer(404, "gone\n");
    char response[64];
    // Now both fail, the first with 500 and the second with 404, and only then does the call
    // itself fail.
    EXPECT_EQ(KIVOSendKnsRequest("event.php", nullptr, response, sizeof response), -1);
    EXPECT_TRUE(SyslogContains("Send KNS request to " + backup.base() + " failed"));
    EXPECT_EQ(KIVOSendKnsRequest(nullptr, nullptr, response, sizeof response), -1);
}

// The server address is curl's first argument: a setting that would read as
// one of curl's options (a config file to load) never reaches it.
TEST_F(Push, OptionLikeServerIsRefused)
{
    // Writes the first argument of each run on a line of its own before going on to the real curl.
    InstallFake("/usr/kivo/bin/curl", "echo \"$1\" >> /tmp/fake.curl.args\nexec /usr/bin/curl -s \"$@\"\n");
    RemoveAll("/tmp/fake.curl.args");
    WriteFile("/etc.defaults/kivoinfo.conf", "pushservice_server_1=\"-K/tmp/evil.rc\"\npushservice_server_2=\"" +
                                                 backup.base() + "\"\n");
    char response[64];
    EXPECT_EQ(KIVOSendKnsRequest("event.php", nullptr, response, sizeof response), 0);
    const std::vector<std::string> firsts = ReadFakeArgs("curl");
    // One line means one run: curl was not even started for the first setting, and the call still
    // succeeds through the second server.
    ASSERT_EQ(firsts.size(), 1u);
    EXPECT_EQ(firsts[0], backup.base() + "event.php");
    EXPECT_EQ(Scripts(backup.Requests()), (std::vector<std::string>{"event.php"}));
}

// The interval comes from a server's answer and holds back the event after it. Events are delayed,
// not dropped.
TEST_F(Push, Throttle)
{
    WriteFile(kInfo, ReadFile(kInfo) + "pushservice_dk_info_updated=\"yes\"\n");
    // No interval in the answer: none is kept.
    primary.Answer(200, "accepted\n");
    Event();
    EXPECT_EQ(Key("pushservice_sending_interval"), "<none>");
    primary.Answer(200, "{\"interval\":2}\n");
    Event();
    EXPECT_EQ(Key("pushservice_sending_interval"), "2");
    const time_t start = ::time(nullptr);
    Event();
    // Times are whole seconds, so a hold of 2 may measure as 1: sent at 10.9 and stored as 10, the
    // next is due at 12, while start may already read 11.
    EXPECT_GE(::time(nullptr) - start, 1);
    // A last time ahead of the clock holds nothing back.
    KVLIBCFileSetKeyValue(kInfo, "pushservice_sending_interval", "30", "%s=\"%s\"\n");
    // An hour ahead, the time since the last send is about -3600, which is less than 30. A plain
    // comparison would hold the event back for more than an hour.
    KVLIBCFileSetKeyValue(kInfo, "pushservice_last_sending_time",
                          std::to_string(::time(nullptr) + 3600).c_str(), "%s=\"%s\"\n");
    const time_t again = ::time(nullptr);
    Event();
    // Held back, it would wait out the 30 s interval; a slow machine may
    // take some seconds for the send itself.
    EXPECT_LT(::time(nullptr) - again, 20);
    // One request for each of the four events.
    EXPECT_EQ(primary.Requests().size(), 4u);
}

TEST_F(Push, LocalTimeOffsetIsEncodedOnce)
{
    WriteFile(kInfo, ReadFile(kInfo) + "pushservice_dk_info_updated=\"yes\"\n");
    // Neither zone has summer time today, so the offsets hold all year. One is positive because a
    // bare "+" in a form body reads as a blank and must be written "%2B"; a minus needs no
    // encoding.
    for (const auto& [zone, sign] : {std::pair{"Asia/Taipei", "%2B0800"}, std::pair{"America/Lima", "-0500"}}) {
        setenv("TZ", zone, 1);
        tzset();
        primary.Clear();
        Event();
        const auto reqs = primary.Requests();
        ASSERT_EQ(reqs.size(), 1u);
        const std::string& body = reqs[0].body;
        const size_t at = body.find("local_time=");
        ASSERT_NE(at, std::string::npos);
        // The raw text is compared, as decoding would hide the fault looked for: encoded twice,
        // the offset would end in "%252B0800".
        const std::string raw = body.substr(at, body.find('&', at) - at);
        EXPECT_EQ(raw.substr(raw.size() - std::string(sign).size()), sign) << raw;
    }
}

// A custom serial goes before the factory one, but an empty file counts as none. The token follows
// from the serial: the same one gives the same token again, and another gives a different one.
// With neither file there is no token.
TEST_F(Push, SerialAndToken)
{
    // A token is 32 hex digits and its NUL.
    char serial[16], token[33];
    ASSERT_EQ(KIVODktokenGetToken(serial, sizeof serial, token, sizeof token), 0);
    EXPECT_STREQ(serial, "1130LWN012");
    const std::string factory = token;
    kernel->Put("kivo_custom_serial", "");
    ASSERT_EQ(KIVODktokenGetToken(serial, sizeof serial, token, sizeof token), 0);
    EXPECT_EQ(token, factory);
    kernel->Put("kivo_custom_serial", "CUSTOM-77\n");
    ASSERT_EQ(KIVODktokenGetToken(serial, sizeof serial, token, sizeof token), 0);
    EXPECT_STREQ(serial, "CUSTOM-77");
    EXPECT_NE(token, factory);
    char again[33];
    ASSERT_EQ(KIVODktokenGenerateToken("CUSTOM-77", again, sizeof again), 0);
    EXPECT_STREQ(again, token);
    kernel->Remove("kivo_custom_serial");
    kernel->Remove("kivo_serial");
    EXPECT_EQ(KIVODktokenGetToken(serial, sizeof serial, token, sizeof token), -1);

    char md5[33];
    ASSERT_EQ(GetMd5String("abc", md5, sizeof md5), 0);
    // The well-known MD5 test value for "abc", in lower-case hex.
    EXPECT_STREQ(md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(GetMd5String(nullptr, md5, sizeof md5), -1);
    EXPECT_EQ(KIVODktokenGenerateToken(nullptr, md5, sizeof md5), -1);
}

// The number is taken without regard to its key and ends after three digits: "12345" gives "123",
// although the buffer has room for more. Without a digit the output keeps its old text, so callers
// have to set it beforehand.
TEST_F(Push, IntervalParse)
{
    const struct {
        const char* response;
        const char* want;
    } cases[] = {{"{\"interval\":30}", "30"}, {"{\"a\":12345}", "123"}, {"x:7", "7"},
                 {"none", "old"}, {"", "old"}};
    for (const auto& c : cases) {
        char out[8] = "old";
        GetSendingInterval(c.response, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.response;
    }
}
