/*
 * Sends event mails through the notification calls to an SMTP sink on the loopback address, then
 * checks the mail that arrived, the record file in /tmp and the system log. Settings writes the
 * whole mail configuration with the sink's port, so it has to follow the sink and precede the
 * send. The helpers at the top take apart what comes back and free the requests that one test
 * fills directly, without sending.
 */
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "kivo_notify.h"
#include "kvlib_log.h"
#include "kvlib_szhash.h"
#include "notify_env.h"

using namespace kivo::test;

namespace {


void FreeNodes(PKIVOSMTPADDR p)
{
    while (p) {
        // The link is read before the node is freed; afterwards it may no longer be touched.
        PKIVOSMTPADDR next = p->pNext;
        free(p->szName);
        free(p->szAddress);
        free(p);
        p = next;
    }
}

// The request must have been zeroed before it was filled: strings left out, such as the user
// without auth, are then null, which free accepts. The pointers are not reset, so a request is
// released once.
void FreeRequest(KIVOSMTP& r)
{
    FreeNodes(r.pTo);
    FreeNodes(r.pFrom);
    for (char* p : {r.szServer, r.szUser, r.szPass, r.szSubject, r.szBody, r.szExtraHeaders})
        free(p);
}

// A node without an address shows as "-", which keeps it apart from a list that is one node
// shorter.
std::string Addrs(PKIVOSMTPADDR p)
{
    std::string out;
    for (; p; p = p->pNext)
        out += (out.empty() ? "" : ",") + std::string(p->szAddress ? p->szAddress : "-");
    return out;
}

std::string Header(const std::string& data, const std::string& name)
{
    const size_t at = data.find(name + ": ");
    // The value starts after the name, the colon and the blank. In "From: a" with its line end at
    // 7, the length is 7 - 0 - 4 - 2 = 1. A folded header gives its first line only.
    return at == std::string::npos ? "<none>"
                                   : data.substr(at + name.size() + 2,
                                                 data.find("\r\n", at) - at - name.size() - 2);
}

// "=?UTF-8?B?...?=" decoded.
std::string Decoded(const std::string& word)
{
    // The opening mark has 10 characters and the closing "?=" has 2, so 12 is an empty word and
    // anything shorter is cut off. "=?UTF-8?B?YWJj?=" has 16, which leaves the 4 of "YWJj", or
    // "abc".
    if (word.compare(0, 10, "=?UTF-8?B?") != 0 || word.size() < 12)
        return "<not encoded: " + word + ">";
    return Base64Decoded(word.substr(10, word.size() - 12));
}

std::vector<std::string> Records()
{
    std::vector<std::string> out;
    if (!FileExists("/tmp/kivosmtp.record"))
        return out;
    std::string text = ReadFile("/tmp/kivosmtp.record");
    // A line counts once its line end is there; a last line without one is left out.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    return out;
}

}  // namespace

// Each test gets the library, the templates and no old record. The configuration is left to the
// test.
class Mail : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterNotifyNetwork(); }
    void SetUp() override
    {
        if (!InstallSmtpLibrary())
            GTEST_SKIP() << "no SMTP library stand-in in this build (the board's build has no libcurl)";
        InstallNotifyDevice("[Disk]\nSubject: Disk %VOL% on %HOSTNAME%\nText for %VOL%.\n"
                            "[Long]\nSubject: %S%\nx\n");
        // The tests expect exactly one record after a send, so lines from an earlier test must be
        // gone.
        RemoveAll("/tmp/kivosmtp.record");
    }
    // Replaces the file rather than adding to it: keys from an earlier call are gone unless they
    // are given again in extra.
    void Settings(int port, const std::string& extra = "")
    {
        WriteFile(kInfo, "maillang=\"enu\"\neventsmtp=\"127.0.0.1\"\neventport=\"" +
                             std::to_string(port) + "\"\neventmail1=\"one@example.org\"\n" +
                             "eventmail2=\"two@example.org\"\n" + extra);
    }
    // The callers look at the log and the record right after this returns, so the send has to be
    // over by then.
    void Sync(const char* tag, PKVLIBSZHASH* vars = nullptr, const char* to = nullptr)
    {
        KIVOMailSendMessage(tag, vars, to, nullptr, 1);
    }
};

// First of the mail tests: a library once loaded stays in the process.
TEST_F(Mail, MissingLibraryEndsTheSend)
{
    RemoveAll("/lib/libkivosmtp.so");
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process.
    // That handle counts as one more reference, which dlclose gives back. With the library in
    // memory, removing its file would prove nothing.
    if (void* loaded = dlopen(SZF_SMTP_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the SMTP library is already loaded in this process";
    }
    SmtpSink sink;
    Settings(sink.port());
    ClearSyslog();
    Sync("Disk");
    EXPECT_TRUE(SyslogContains("dlopen failed. ("));
    EXPECT_TRUE(sink.WaitFor(1, 300).empty());
    // The failure to load is reported once, as such, and not a second time as a failed send.
    EXPECT_FALSE(SyslogContains("Failed to send email."));
}

// Goes from the file to the settings and from there to the request, without a server. Port 0
// becomes 25, "YES" and "yes" both switch an option on, and missing keys give empty strings,
// except for the template directory, which is null.
TEST_F(Mail, SettingsAndTheRequest)
{
    WriteFile(kInfo, "eventsmtp=\"smtp.example\"\neventport=\"0\"\neventauth=\"YES\"\n"
                     "eventuser=\"bob\"\neventpasscrypted=\"" + Encrypted("s3cret") +
                     "\"\neventusessl=\"yes\"\neventmail1=\"one@example.org\"\n");
    KIVOMAILSETTING s;
    ASSERT_EQ(KIVOMailGet(&s), 0);
    EXPECT_STREQ(s.szServer, "smtp.example");
    EXPECT_EQ(s.port, 25);
    EXPECT_EQ(s.auth, 1);
    EXPECT_EQ(s.ssl, 1);
    EXPECT_STREQ(s.szPass, "s3cret");
    EXPECT_STREQ(s.szMail2, "");
    EXPECT_STREQ(s.szSubjectPrefix, "");
    EXPECT_EQ(s.szTemplateDir, nullptr);

    // The second address comes before the first, and an explicit recipient replaces both. The
    // sender is the first address or, without one, the explicit recipient. With neither, the third
    // row ends in a node without an address and a sender without one.
    const struct {
        const char* mail1;
        const char* mail2;
        const char* to;
        int auth;
        const char* wantTo;
        const char* wantFrom;
    } cases[] = {
        {"one@x", "two@x", nullptr, 1, "two@x,one@x", "one@x"},
        {"one@x", "two@x", "over@x", 1, "over@x", "one@x"},
        {"", "two@x", nullptr, 0, "two@x,-", "-"},
        {"", "", "over@x", 0, "over@x", "over@x"},
        {"one@x", "", nullptr, 0, "one@x", "one@x"},
    };
    for (const auto& c : cases) {
        // A shallow copy: its strings still belong to s or are literals, so KIVOMailSettingFree is
        // called for s alone.
        KIVOMAILSETTING t = s;
        t.szMail1 = const_cast<char*>(c.mail1);
        t.szMail2 = const_cast<char*>(c.mail2);
        t.auth = c.auth;
        KIVOSMTP req = {};
        ASSERT_EQ(KIVOMailFillSmtpStruct(&req, &t, "nas - Disk Deck", c.to), 0);
        EXPECT_EQ(Addrs(req.pTo), c.wantTo) << c.mail1 << "/" << c.mail2;
        EXPECT_EQ(Addrs(req.pFrom), c.wantFrom) << c.mail1 << "/" << c.mail2;
        EXPECT_STREQ(req.pFrom->szName, "nas - Disk Deck");
        EXPECT_EQ(req.port, 25);
        // Without auth neither user nor password is handed over.
        EXPECT_EQ(req.szUser != nullptr, c.auth == 1);
        EXPECT_EQ(req.szPass != nullptr, c.auth == 1);
        FreeRequest(req);
    }
    KIVOSMTP req = {};
    KIVOMAILSETTING empty = s;
    empty.szServer = const_cast<char*>("");
    EXPECT_EQ(KIVOMailFillSmtpStruct(&req, &empty, "n", nullptr), -1);
    EXPECT_EQ(KIVOMailFillSmtpStruct(&req, &s, nullptr, nullptr), -1);
    KIVOMailSettingFree(&s);
    EXPECT_EQ(s.szServer, nullptr);

    // Empty, not a number, or negative: none is a usable port, and each falls back to 25 without
    // failing the read.
    for (const char* port : {"", "abc", "-3"}) {
        WriteFile(kInfo, std::string("eventport=\"") + port + "\"\n");
        ASSERT_EQ(KIVOMailGet(&s), 0);
        EXPECT_EQ(s.port, 25) << port;
        KIVOMailSettingFree(&s);
    }
    RemoveAll(kInfo);
    EXPECT_EQ(KIVOMailGet(&s), -1);
    EXPECT_EQ(KIVOMailGet(nullptr), -1);
}

// User and password are configured but auth is "no", so neither may reach the library, as the
// record line shows.
TEST_F(Mail, ReachesTheServer)
{
    SmtpSink sink;
    Settings(sink.port(), "eventsubjectprefix=\"[NAS] \"\neventauth=\"no\"\neventuser=\"bob\"\n"
                          "eventpasscrypted=\"" + Encrypted("pw") + "\"\n");
    PKVLIBSZHASH vars = KVLIBCSzHashAlloc(512);
    // The hash is passed by the address of its pointer, so a call can exchange the table; what
    // vars holds at the end is what gets freed.
    KVLIBCSzHashSetValue(&vars, "%VOL%", "volume1 ü");
    Sync("Disk", &vars);
    KVLIBCSzHashFree(vars);
    const auto mails = sink.WaitFor(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "one@example.org");
    EXPECT_EQ(mails[0].rcpt, (std::vector<std::string>{"two@example.org", "one@example.org"}));
    // Two blanks: one ends the prefix, the other is the one after "Subject:" in the template. The
    // host name is cut at its first dot.
    EXPECT_EQ(Decoded(Header(mails[0].data, "Subject")), "[NAS]  Disk volume1 ü on nas");
    EXPECT_EQ(Header(mails[0].data, "From"), "\"nas - Disk Deck\" <one@example.org>");
    EXPECT_EQ(Header(mails[0].data, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_NE(mails[0].data.find("\r\n\r\nText for volume1 ü.\r\n"), std::string::npos) << mails[0].data;
    const auto rec = Records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_NE(rec[0].find("auth=0 user=(none) pass=none"), std::string::npos) << rec[0];

    // In the background: the caller goes on, the mail arrives.
    sink.Clear();
    KIVOMailSendMessageWithoutBlock("Disk", nullptr, "over@example.org", nullptr);
    // The call may return before the mail is out, so the wait is much longer here. The explicit
    // recipient again replaces both configured ones.
    const auto later = sink.WaitFor(1, 10000);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].rcpt, (std::vector<std::string>{"over@example.org"}));
}

// The limit is 511 characters with the prefix: 10 + 1 + 500 = 511 still fits, while 501 letters
// make 512. The mail then goes out without its prefix instead of being cut or dropped.
TEST_F(Mail, SubjectPrefixFitsOrIsLeftOut)
{
    SmtpSink sink;
    Settings(sink.port(), "eventsubjectprefix=\"0123456789\"\n");
    // The subject line's text begins with its blank: 500 letters make 501.
    for (const int letters : {500, 501}) {
        PKVLIBSZHASH vars = KVLIBCSzHashAlloc(2048);
        KVLIBCSzHashSetValue(&vars, "%S%", std::string(letters, 'a').c_str());
        ClearSyslog();
        RemoveAll("/tmp/kivosmtp.record");
        Sync("Long", &vars);
        KVLIBCSzHashFree(vars);
        const auto rec = Records();
        ASSERT_EQ(rec.size(), 1u);
        // The subject is taken up to the end of the record line, past the 8 characters of
        // "subject=".
        const std::string subject = Decoded(rec[0].substr(rec[0].find("subject=") + 8));
        if (letters == 500) {
            EXPECT_EQ(subject, "0123456789 " + std::string(500, 'a'));
            EXPECT_FALSE(SyslogContains("subject with prefix is too long (>511 char)."));
        } else {
            EXPECT_EQ(subject, " " + std::string(501, 'a'));
            EXPECT_TRUE(SyslogContains("subject with prefix is too long (>511 char)."));
        }
    }
}

TEST_F(Mail, WhatEndsASend)
{
    SmtpSink sink;
    // No "mailfrom": the product's own name.
    WriteFile("/etc.defaults/kivoinfo.conf", "unique=\"x\"\n");
    Settings(sink.port());
    Sync("Disk");
    auto mails = sink.WaitFor(1);
    ASSERT_EQ(mails.size(), 1u);
    // Without the key the name is written "DiskDeck", in one word, unlike the "Disk Deck" of the
    // other tests.
    EXPECT_EQ(Header(mails[0].data, "From"), "\"nas - DiskDeck\" <one@example.org>");

    // Only mail2, or no server: nothing goes and nothing is said.
    sink.Clear();
    // The first address is missing here, and a second one alone is not enough for a send. The
    // empty and the null tag that follow end just as quietly.
    WriteFile(kInfo, "eventsmtp=\"127.0.0.1\"\neventport=\"" + std::to_string(sink.port()) +
                         "\"\neventmail2=\"two@example.org\"\n");
    ClearSyslog();
    Sync("Disk");
    Sync("");
    Sync(nullptr);
    EXPECT_TRUE(sink.WaitFor(1, 300).empty());
    EXPECT_FALSE(SyslogContains("There is no"));

    // A tag without a template.
    Settings(sink.port());
    ClearSyslog();
    Sync("Nope");
    EXPECT_TRUE(SyslogContains("Failed to get mail content."));
}

TEST_F(Mail, TransportErrorReachesTheEventLog)
{
    int closedPort;
    {
        // The sink lives just long enough to give a port number. Once it is gone nothing listens
        // there, and the connection is refused at once instead of timing out.
        SmtpSink gone;
        closedPort = gone.port();
    }
    Settings(closedPort);
    ClearSyslog();
    Sync("Disk");
    EXPECT_TRUE(SyslogContains("Failed to send email. (Couldn't connect to server)"));
    // The same message is in the system event log.
    char path[256];
    ASSERT_EQ(KIVOLogFilePathGet(1, path, sizeof path), 0);
    ASSERT_TRUE(FileExists(path));
    EXPECT_NE(ReadFile(path).find("Couldn't connect to server"), std::string::npos);
}
