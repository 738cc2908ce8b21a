/*
 * Checks how a tag's section in a text file becomes a subject and body, or a single line for SMS.
 * Tests write the text file, read a tag through ReadMail or a library call, and compare the exact
 * result, including the spaces kept or trimmed. The mail path fills placeholders from the caller's
 * hash and from device settings, which the tests change between reads. Customised content is read
 * through a separate call with its own rules for the subject.
 */
#include <cstring>

#include "kivo_notify.h"
#include "kvlib_szhash.h"
#include "notify_env.h"

using namespace kivo::test;

namespace {

const char* kTexts = "/usr/kivo/kivoman/webman/texts/enu/mails";

struct TemplateMail {
    int rc;
    std::string subject, body;
};

// Copies the buffers only on success. They start uninitialised, so after a failure subject and
// body stay empty and only rc has meaning.
TemplateMail ReadMail(const char* tag, PKVLIBSZHASH* vars = nullptr, const char* dir = nullptr,
              const char* lang = "enu")
{
    TemplateMail m;
    char subject[512], body[4096];
    m.rc = KIVOMailReadByTagAndConvert(lang, tag, subject, sizeof subject, body, sizeof body,
                                       vars, dir);
    if (m.rc == 0) {
        m.subject = subject;
        m.body = body;
    }
    return m;
}

}  // namespace

class Templates : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterNotifyNetwork(); }
    void SetUp() override { InstallNotifyDevice(""); }
};

TEST_F(Templates, SectionsAreFoundByTheirExactName)
{
    // Names match by case, and text after the closing bracket is ignored. A line that opens a
    // bracket without closing it is no header, yet it ends the section above, which is why the
    // body of autoblockadd is just "no".
    WriteFile(kTexts, "[autoblockadd]\nSubject: lower\nno\n"
                      "[Broken\nSubject: not a header\n"
                      "[AutoBlockAdd] trailing\nSubject: right one\nBody line\n"
                      "[Next]\nSubject: next\n");
    const struct {
        const char* tag;
        int rc;
        const char* subject;
        // The mail reader keeps the space after "Subject:", so expected subjects begin with one.
        const char* body;
    } cases[] = {{"AutoBlockAdd", 0, " right one", "Body line\n"},
                 {"autoblockadd", 0, " lower", "no\n"},
                 {"Broken", -1, "", ""},
                 {"Missing", -1, "", ""}};
    for (const auto& c : cases) {
        ClearSyslog();
        const TemplateMail m = ReadMail(c.tag);
        EXPECT_EQ(m.rc, c.rc) << c.tag;
        EXPECT_EQ(m.subject, c.subject) << c.tag;
        EXPECT_EQ(m.body, c.body) << c.tag;
        if (c.rc != 0) {
            EXPECT_TRUE(SyslogContains("Failed to send email. (Failed to found mail tag)")) << c.tag;
            EXPECT_TRUE(SyslogContains(std::string("Failed to read mail tag [") + c.tag + "].")) << c.tag;
        }
    }
    // The temporary files are gone.
    std::string out;
    // grep -c prints 0 when nothing matches, so an empty output would mean that the count never
    // ran.
    kivo::test::Run("ls /tmp | grep -c '^tempmail\\.'", &out);
    EXPECT_EQ(out, "0\n");
}

TEST_F(Templates, PlaceholdersAndTheCategorySubjectSplit)
{
    // Covers several rules at once: trailing spaces are trimmed, blank lines after the subject are
    // dropped, a placeholder without a value stays as written, and a second Subject line is body
    // text.
    WriteFile(kTexts, "[Disk]\nHello %WHO%   \nCategory: storage\nSubject: Disk %VOL% on %HOSTNAME%\n\n\n"
                      "Body %UNSET% stays, %WHO% twice %WHO%\nSubject: in body\n"
                      "[Plain]\nSubject: only\n  body\n"
                      "[Late]\nSubject: s\nCategory: later\n");
    PKVLIBSZHASH vars = KVLIBCSzHashAlloc(512);
    KVLIBCSzHashSetValue(&vars, "%WHO%", "admin");
    KVLIBCSzHashSetValue(&vars, "%VOL%", "volume1");
    // No text uses this key, so it must change nothing.
    KVLIBCSzHashSetValue(&vars, "%NOWHERE%", "x");
    TemplateMail m = ReadMail("Disk", &vars);
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.subject, " Disk volume1 on nas");
    // Text above the category line stays on top; both lines go.
    EXPECT_EQ(m.body, "Hello admin\nBody %UNSET% stays, admin twice admin\nSubject: in body\n");
    // The standard placeholders were added to the caller's hash.
    EXPECT_STREQ(KVLIBCSzHashGetValue(vars, "%HOSTNAME%"), "nas");
    KVLIBCSzHashFree(vars);

    m = ReadMail("Plain");
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.subject, " only");
    // The indent of the first body line is dropped, just as the blank lines after the subject were
    // above.
    EXPECT_EQ(m.body, "body\n");
    // A category line below the subject is body text.
    m = ReadMail("Late");
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.body, "Category: later\n");
}

TEST_F(Templates, StandardVariables)
{
    WriteFile(kTexts, "[Std]\nSubject: %COMPANY_NAME%|%HOSTNAME%\n%IP_ADDR%|%HTTP_URL%|%DATE%\n");
    WriteFile(kInfo, "admin_port=\"5001\"\n");
    std::string day = Today();
    TemplateMail m = ReadMail("Std");
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.subject, " Disk Deck|nas");
    if (day != Today())
        day = Today();
    EXPECT_EQ(m.body, "192.0.2.10|http://192.0.2.10:5001/|" + day + "\n");

    // An external address follows the device's own URLs; no mailfrom key
    // gives an empty company, no defaults file the default one.
    WriteFile(kInfo, "external_host_ip=\"203.0.113.5\"\nexternal_port_qel_http=\"8080\"\n");
    WriteFile("/etc.defaults/kivoinfo.conf", "unique=\"x\"\n");
    m = ReadMail("Std");
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.subject, " |nas");
    // Cuts at the last bar to leave the date out of the comparison.
    EXPECT_EQ(m.body.substr(0, m.body.rfind('|')),
              "192.0.2.10|http://192.0.2.10:5000/, http://203.0.113.5:8080/");
    RemoveAll("/etc.defaults/kivoinfo.conf");
    m = ReadMail("Std");
    EXPECT_EQ(m.subject, " Disk Deck|nas");

    // DDNS: the tool's name with the admin port.
    WriteFile(kInfo, "ddns_update=\"YES\"\nadmin_port=\"5002\"\n");
    m = ReadMail("Std");
    ASSERT_EQ(m.rc, 0);
    EXPECT_NE(m.body.find("http://192.0.2.10:5002/, http://nas.ddns.example:5002/"),
              std::string::npos)
        << m.body;
    // One recorded call for the whole test also shows that the three reads without ddns_update did
    // not run the tool.
    EXPECT_EQ(ReadFakeArgs("kivoddnsinfo"), (std::vector<std::string>{"--get-hostname"}));
}

TEST_F(Templates, SmsTextIsTheSubjectLineWithSeparators)
{
    WriteFile(kTexts, "[Full]\nCategory: x\nSubject: Disk %HOSTNAME% full\nbody is dropped\n");
    // Another language's file is never read for SMS.
    WriteFile("/usr/kivo/kivoman/webman/texts/chs/mails", "[Full]\nSubject: other\n");
    char text[1024];
    // The separator replaces each space of the subject, and the category line and body are left
    // out.
    ASSERT_EQ(KIVOSmsReadByTagAndConvert("chs", "Full", "+", text, sizeof text, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "Disk+nas+full");
    char small[8];
    // Text that does not fit is cut, not refused: "Disk%20" is 7 characters, which with the
    // terminator fills all 8 bytes.
    ASSERT_EQ(KIVOSmsReadByTagAndConvert("enu", "Full", "%20", small, sizeof small, nullptr, nullptr), 0);
    EXPECT_STREQ(small, "Disk%20");
    EXPECT_EQ(KIVOSmsReadByTagAndConvert("enu", "None", "+", text, sizeof text, nullptr, nullptr), -1);
    // The language must be given even though it does not choose the file.
    EXPECT_EQ(KIVOSmsReadByTagAndConvert(nullptr, "Full", "+", text, sizeof text, nullptr, nullptr), -1);
}

TEST_F(Templates, CustomisedContent)
{
    // Text before the first Subject line is dropped. A later Subject line replaces the earlier
    // one, but the body lines between them are kept, so both numbered lines survive.
    WriteFile("/tmp/custom", "[Tag]\nintro dropped\nSubject: first   \nline 1\nSubject: last wins\t\n"
                             "line 2\n[End]\nSubject: s\n[Empty]\nSubject: only subject\n");
    char subject[64] = {}, body[4096] = {};
    ASSERT_EQ(KIVOSysNotifyGetNotificationContent("/tmp/custom", "Tag", subject, sizeof subject, body,
                                                  sizeof body),
              0);
    // Unlike the mail reader, this call removes the space after the colon as well as the trailing
    // whitespace.
    EXPECT_STREQ(subject, "last wins");
    EXPECT_STREQ(body, "line 1\nline 2\n");
    char s2[64] = {}, b2[64] = {};
    ASSERT_EQ(KIVOSysNotifyGetNotificationContent("/tmp/custom", "Empty", s2, sizeof s2, b2, sizeof b2), 0);
    EXPECT_STREQ(s2, "only subject");
    EXPECT_STREQ(b2, "");
    EXPECT_EQ(KIVOSysNotifyGetNotificationContent("/tmp/custom", "Nope", s2, sizeof s2, b2, sizeof b2), -1);
    EXPECT_EQ(KIVOSysNotifyGetNotificationContent("/tmp/none", "Tag", s2, sizeof s2, b2, sizeof b2), -1);
    EXPECT_EQ(KIVOSysNotifyGetNotificationContent(nullptr, "Tag", s2, sizeof s2, b2, sizeof b2), -1);

    // The mail reader takes the customised directory's one file.
    WriteFile("/usr/kivo/etc/notification/mails", "[Tag]\nSubject: custom\nbody\n");
    const TemplateMail m = ReadMail("Tag", nullptr, SZD_NOTIFY_CUSTOM, "chs");
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.subject, " custom");
}

TEST_F(Templates, TrimTail)
{
    // The text is trimmed in place, so it needs a writable array and not a pointer to a literal.
    char text[] = "text \t\r\n";
    EXPECT_EQ(KIVOMailTrimTail(text), 0);
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(KIVOMailTrimTail(nullptr), -1);
    // On null this variant returns 0, where KIVOMailTrimTail returns -1.
    EXPECT_EQ(TrimTail(nullptr), 0);
}
