// Stored passwords of an older build brought to the current stored form: the
// raw scrambled values of the section files, the clear notification
// password, and the Base64 copies that the re-encrypting steps must leave as
// they are. Every value is decrypted back to its password, and no form of
// the canary password may reach the log.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "pass_fixture.h"
#include "step_fixture.h"
#include "steps/config_steps.h"
#include "steps/pass/pass_steps.h"

using namespace kivo::test;

namespace {

// Each path is shared by several rows, and every row states the content it starts from.
const char* kLdap = "/usr/kivo/etc/private/ldapbrowser.conf";
const char* kPrinter = "/usr/kivo/etc/printer.conf";
const char* kMount = "/usr/kivo/etc/mount.conf";
const char* kPassInfo = "/etc/kivoinfo.conf";
const char* kSms = "/usr/kivo/etc/kivosms.conf";

class PassSteps : public ::testing::Test {
protected:
    // Clears the immutable flag that some tests set on purpose. It runs after a failed assertion
    // too, so one failure does not keep the next test from writing its files.
    void TearDown() override { kivo::test::Run("chattr -i /etc/kivoinfo.conf /usr/kivo/etc/*.conf /etc/rsyncd.secrets 2>/dev/null"); }
};

}  // namespace

// Checks the ground the other tests stand on. If a raw form broke its line, or the NUL password
// had no NUL, the conversion tests would fail or pass for the wrong reason.
TEST_F(PassSteps, FixturePasswordsHaveLineSafeRawForms)
{
    // The fixtures below write these raw forms into key=value lines.
    EXPECT_TRUE(LineSafe(RawForm(Canary())));
    EXPECT_NE(RawForm(PasswordWithNul()).find('\0'), std::string::npos);
    // The comparisons with StoredForm elsewhere mean something only if the stored form really
    // decrypts to its password.
    EXPECT_EQ(PlainOf(StoredForm(Canary())), Canary());
}

TEST_F(PassSteps, FileSecKeysConvertRawValuesOnce)
{
    // LineSafe picks passwords whose scrambled bytes can stand in a key=value line without ending
    // it, being trimmed or being read as a comment or section.
    const std::string bind = FindPassword("bind", LineSafe), print = FindPassword("print", LineSafe),
                      m1 = FindPassword("mnt", LineSafe), m2 = Canary();
    // The same key stands in two sections. Only the one in [root] is to be converted; the raw
    // value in [backup] must come through unchanged, which shows that the step looks at the
    // section and not just the key.
    const std::string ldapOld = "[root]\nhost=ldap.example\nbindpw=" + RawForm(bind) + "\n[backup]\nbindpw=" +
                                RawForm(print) + "\n";
    const std::string ldapNew = "[root]\nhost=ldap.example\nbindpw=" + StoredForm(bind) + "\n[backup]\nbindpw=" +
                                RawForm(print) + "\n";
    // The blanks around the equals sign are part of the old file and disappear when the line is
    // rewritten, while the comment and the other key stay.
    const std::string printerOld = "# printing\n[Google Cloud Print]\nuser=me@example\ngoogle pass = " + RawForm(print) + "\n";
    const std::string printerNew = "# printing\n[Google Cloud Print]\nuser=me@example\ngoogle pass=" + StoredForm(print) + "\n";
    // Four sections, one for each state: a raw value, no password key, a raw value in quotes, and
    // a value already in stored form. The quotes are not part of the password, so they must be
    // gone before it is encoded, and the last value must not be encoded again.
    const std::string mountOld = "[//srv/a]\nuser=bob\npassword=" + RawForm(m1) + "\nopts=rw\n\n[//srv/b]\nuser=guest\n\n"
                                 "[//srv/c]\npassword=\"" + RawForm(m2) + "\"\n[//srv/d]\npassword=" + StoredForm(m1) + "\n";
    const std::string mountNew = "[//srv/a]\nuser=bob\npassword=" + StoredForm(m1) + "\nopts=rw\n\n[//srv/b]\nuser=guest\n\n"
                                 "[//srv/c]\npassword=" + StoredForm(m2) + "\n[//srv/d]\npassword=" + StoredForm(m1) + "\n";
    std::vector<std::string> secret = CanaryForms();
    // Missing files, empty values and sections without the key all count as success and leave no
    // new file or key behind.
    const StepCase cases[] = {
        {"all three files",
         {{kLdap, ldapOld, 0600}, {kPrinter, printerOld}, {kMount, mountOld, 0600}},
         {{kLdap, ldapNew, 0600}, {kPrinter, printerNew}, {kMount, mountNew, 0600}},
         0, {"UpdateFileSecKeys, err: 0"}, secret},
        {"no mount.conf",
         {{kLdap, ldapOld}, {kPrinter, printerOld}, {kMount, std::nullopt}},
         {{kLdap, ldapNew}, {kPrinter, printerNew}, {kMount, std::nullopt}},
         0, {"UpdateFileSecKeys, err: 0"}},
        {"no files at all, an empty value, a section without the key",
         {{kLdap, std::nullopt}, {kPrinter, "[Google Cloud Print]\ngoogle pass=\n"}, {kMount, "[x]\nuser=a\n"}},
         {{kLdap, std::nullopt}, {kPrinter, "[Google Cloud Print]\ngoogle pass=\n"}, {kMount, "[x]\nuser=a\n"}},
         0},
    };
    // The second run meets values that are already Base64. It has to recognise them, since
    // encoding them again would leave a value that no longer decrypts to the password.
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateFileSecKeys, c);
    EXPECT_EQ(PlainOf(StoredForm(m2)), Canary());

    // A file that cannot be replaced keeps its raw value; the others convert.
    LayFiles(cases[0].before);
    // The flag is set after the files are laid out, so the case below lists no files before and
    // works on what is there.
    MustRun(std::string("chattr +i ") + kPrinter);
    // mount.conf is expected in its new form although printer.conf failed: the step goes on with
    // the remaining file and still reports -1 at the end.
    RunStepCase(UpdateFileSecKeys,
                {"printer.conf not writable", {}, {{kLdap, ldapNew, 0600}, {kPrinter, printerOld}, {kMount, mountNew, 0600}},
                 -1, {"save conf [/usr/kivo/etc/printer.conf][Google Cloud Print][google pass] failed!",
                      "UpdateFileSecKeys, err: -1"}, secret});
}

TEST_F(PassSteps, FileSecKeyArgumentsAreChecked)
{
    // Each string is both the log text to expect and the choice of argument: the one whose name it
    // contains is passed as null and the other two are valid. The spelling has to match the logged
    // text exactly.
    for (const char* what : {"((void *)0) != szFile", "((void *)0) != szSec", "NULL != szKey"}) {
        // Without this, a line logged for an earlier argument could satisfy the check.
        ClearSyslog();
        const std::string w(what);
        const int r = StrCryptUpdateFileSecKey(w.find("File") != std::string::npos ? nullptr : kMount,
                                               w.find("Sec") != std::string::npos ? nullptr : "x",
                                               w.find("Key") != std::string::npos ? nullptr : "password");
        // A null argument is logged but gives 0, the same result as success, so the log is the
        // only sign of it.
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(SyslogContains(std::string("Invaild Argument (") + what + ")=[0]")) << what;
    }
}

TEST_F(PassSteps, EventPassMovesOutOfTheClear)
{
    // Its scrambled bytes hold a NUL: every byte is encoded all the same.
    const std::string withNul = PasswordWithNul();
    const std::string head = "hostname=\"nas\"\n";
    // Longer than the step can read as one value; it must then fail and leave the setting alone
    // instead of storing a shortened password.
    const std::string tooLong(5000, 'p');
    // The clear key is removed and the encrypted one is added at the end, so it comes after mail
    // and not where eventpass stood. An empty password is not converted and its key stays. The
    // last row also keeps the long value out of the log.
    const StepCase cases[] = {
        {"clear password", {{kPassInfo, head + "eventpass=\"" + Canary() + "\"\nmail=\"a@b\"\n"}},
         {{kPassInfo, head + "mail=\"a@b\"\neventpasscrypted=\"" + StoredForm(Canary()) + "\"\n"}}, 0,
         {"UpdateEventPassCrypt, err: 0"}, CanaryForms()},
        {"scrambled bytes with a NUL", {{kPassInfo, head + "eventpass=\"" + withNul + "\"\n"}},
         {{kPassInfo, head + "eventpasscrypted=\"" + StoredForm(withNul) + "\"\n"}}, 0},
        {"no eventpass", {{kPassInfo, head}}, {{kPassInfo, head}}, 0},
        {"an empty eventpass", {{kPassInfo, head + "eventpass=\"\"\n"}}, {{kPassInfo, head + "eventpass=\"\"\n"}}, 0},
        {"too long to read", {{kPassInfo, head + "eventpass=\"" + tooLong + "\"\n"}},
         {{kPassInfo, head + "eventpass=\"" + tooLong + "\"\n"}}, -1, {"Failed to get eventpass"}, {tooLong}},
    };
    // After a conversion the clear key is gone, so the second run has nothing to do and must leave
    // the encrypted value as it is.
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateEventPassCrypt, c);
    EXPECT_EQ(PlainOf(StoredForm(withNul)), withNul);

    LayFiles({{kPassInfo, head + "eventpass=\"" + Canary() + "\"\n"}});
    MustRun("chattr +i /etc/kivoinfo.conf");
    // When the settings cannot be written, the clear password must still be there; removing it
    // without having stored the encrypted one would lose it.
    RunStepCase(UpdateEventPassCrypt, {"settings not writable", {}, {{kPassInfo, head + "eventpass=\"" + Canary() + "\"\n"}},
                                       -1, {"KVLIBCFileSetKeyValue failed"}, CanaryForms()});
}

TEST_F(PassSteps, ReEncryptedStoresStayByteForByte)
{
    const std::string stored = StoredForm(Canary());
    // The same password as StoredForm("pass") in a different text. It shows whether a step really
    // decodes and encodes a value, which cannot be seen from a value that comes out the same.
    const std::string odd = NonCanonical(StoredForm("pass"));
    // If both texts were equal, the rows that expect a rewrite would prove nothing.
    ASSERT_NE(odd, StoredForm("pass"));
    const std::string head = "hostname=\"nas\"\n";
    // A value in the encoder's own form comes back byte for byte, and the odd text is replaced by
    // that form. A '$' is not a Base64 character, so that value fails to decode and stays as it
    // was.
    const StepCase events[] = {
        {"stored form", {{kPassInfo, head + "eventpasscrypted=\"" + stored + "\"\n"}},
         {{kPassInfo, head + "eventpasscrypted=\"" + stored + "\"\n"}}, 0, {"UpdateEventPassReEncrypt, err: 0"}, CanaryForms()},
        {"a text the encoder would not write", {{kPassInfo, head + "eventpasscrypted=\"" + odd + "\"\n"}},
         {{kPassInfo, head + "eventpasscrypted=\"" + StoredForm("pass") + "\"\n"}}, 0},
        {"no key", {{kPassInfo, head}}, {{kPassInfo, head}}, 0},
        {"outside the alphabet", {{kPassInfo, head + "eventpasscrypted=\"ab$d" + stored + "\"\n"}},
         {{kPassInfo, head + "eventpasscrypted=\"ab$d" + stored + "\"\n"}}, -1,
         {"KIVOEncodingBase64Decode failed", "UpdateEventPassReEncrypt, err: -1"}, CanaryForms()},
    };
    for (const StepCase& c : events)
        RunStepCaseTwice(UpdateEventPassReEncrypt, c);

    // The password counts only inside [kivosms]; a missing file or section is a success with no
    // change. "abc" is three characters, not a full Base64 group of four, so it fails and is kept.
    const StepCase sms[] = {
        {"stored form", {{kSms, "[kivosms]\nuser=\"me\"\npasswd=\"" + stored + "\"\n", 0600}},
         {{kSms, "[kivosms]\nuser=\"me\"\npasswd=\"" + stored + "\"\n", 0600}}, 0, {"UpdateSmsPassReEncrypt, err: 0"},
         CanaryForms()},
        {"a text the encoder would not write", {{kSms, "[kivosms]\npasswd=\"" + odd + "\"\n"}},
         {{kSms, "[kivosms]\npasswd=\"" + StoredForm("pass") + "\"\n"}}, 0},
        {"no file", {{kSms, std::nullopt}}, {{kSms, std::nullopt}}, 0},
        {"no section", {{kSms, "[other]\npasswd=\"x\"\n"}}, {{kSms, "[other]\npasswd=\"x\"\n"}}, 0},
        {"bad Base64", {{kSms, "[kivosms]\npasswd=\"abc\"\n"}}, {{kSms, "[kivosms]\npasswd=\"abc\"\n"}}, -1,
         {"KIVOEncodingBase64Decode failed"}},
    };
    for (const StepCase& c : sms)
        RunStepCaseTwice(UpdateSmsPassReEncrypt, c);
    EXPECT_EQ(PlainOf(stored), Canary());
}

TEST_F(PassSteps, EncryptPassCodeKeepsEveryDecodedByte)
{
    const std::string withNul = PasswordWithNul();
    struct Case {
        const char* name;
        std::string in;
        int result;
        const char* logged;
    };
    // The limit applies to the decoded bytes: 768 are accepted and 769 are refused. "QUJD*" starts
    // with a complete group, so the stray character after it must be noticed. The last row decodes
    // well but gives a password with a NUL in the middle, which is refused; its length of 5 is
    // passed explicitly because a plain C string would end after "ab".
    const Case cases[] = {
        {"stored form", StoredForm(Canary()), 0, "UpdateEncryptPassCode, err: 0"},
        {"scrambled bytes with a NUL", StoredForm(withNul), 0, "UpdateEncryptPassCode, err: 0"},
        {"768 bytes", StoredForm(std::string(768, 'x')), 0, "UpdateEncryptPassCode, err: 0"},
        {"769 bytes", StoredForm(std::string(769, 'x')), -1, "lenDecodePass is not enough!!"},
        {"bad Base64", "QUJD*", -1, "Failed to decode the old pass code"},
        {"unscrambles to a NUL", Base64(RawForm(std::string("ab\0cd", 5))), -1, "Failed to decrypt the old pass code"},
    };
    for (const Case& c : cases) {
        ClearSyslog();
        char* out = nullptr;
        EXPECT_EQ(UpdateEncryptPassCode(c.in.c_str(), static_cast<int>(c.in.size()), &out), c.result) << c.name;
        EXPECT_TRUE(SyslogContains(c.logged)) << c.name;
        // The output is read only after success, since a failed call may leave the pointer null.
        // For a value in the encoder's form the result equals the input.
        if (c.result == 0) {
            EXPECT_EQ(std::string(out), c.in) << c.name;
        }
        // Checked for every row, including the failing ones, where a message could easily quote
        // the value it was given.
        for (const std::string& line : SyslogLines())
            EXPECT_EQ(line.find(StoredForm(Canary())), std::string::npos) << line;
    }
    char* out = nullptr;
    // A missing input and a missing place for the result are both refused with -1.
    EXPECT_EQ(UpdateEncryptPassCode(nullptr, 0, &out), -1);
    EXPECT_EQ(UpdateEncryptPassCode("QUJD", 4, nullptr), -1);
}

TEST_F(PassSteps, DatabasePassCode)
{
    const char* kFile = "/etc/mysql.pass";
    const std::string stored = StoredForm(Canary()), odd = NonCanonical(StoredForm("pass"));
    // A value that cannot be decoded is still a 0 from the step; only the log line shows err=-1.
    // Callers of this step therefore do not see the failure in its result.
    const StepCase cases[] = {
        {"stored form", {{kFile, "password=\"" + stored + "\"\n", 0600}}, {{kFile, "password=\"" + stored + "\"\n", 0600}},
         0, {"UpdateMySQLPass, err=0"}, CanaryForms()},
        {"a text the encoder would not write", {{kFile, "password=\"" + odd + "\"\n", 0600}},
         {{kFile, "password=\"" + StoredForm("pass") + "\"\n", 0600}}, 0, {"UpdateMySQLPass, err=0"}},
        {"no file", {{kFile, std::nullopt}}, {{kFile, std::nullopt}}, 0, {"Not found /etc/mysql.pass"}},
        {"an empty value", {{kFile, "password=\"\"\n"}}, {{kFile, "password=\"\"\n"}}, 0, {"UpdateMySQLPass, err=0"}},
        {"bad Base64", {{kFile, "password=\"ab\"\n"}}, {{kFile, "password=\"ab\"\n"}}, 0, {"UpdateMySQLPass, err=-1"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateMySQLPass, c);
}

namespace {

// Gives UpdateRsyncSecrets the int result that the case runner expects. The 0 is fixed, so
// failures of the step can be seen only in the log and in the file.
int RunRsyncSecrets()
{
    UpdateRsyncSecrets();
    return 0;
}

}  // namespace

TEST_F(PassSteps, RsyncCopyOfTheFirstLine)
{
    const char* kFile = "/etc/rsyncd.secrets";
    const std::string stored = StoredForm(Canary()), odd = NonCanonical(StoredForm("pass"));
    // A second line with an odd text that would change if it were re-encrypted, so finding it
    // intact shows that the step stops after the first line.
    const std::string rest = "bob:xyHash|" + odd + "\n";
    // A rewrite also brings the mode from 0644 to 0640. The first line needs both a bar and a line
    // end; without either one it is logged as a format error and kept, even when its password
    // could be re-encrypted.
    const StepCase cases[] = {
        {"stored form", {{kFile, "rsync:abHash|" + stored + "\n" + rest, 0640}},
         {{kFile, "rsync:abHash|" + stored + "\n" + rest, 0640}}, 0, {"UpdateRsyncSecrets"}, CanaryForms()},
        {"only the first line is re-encrypted", {{kFile, "rsync:abHash|" + odd + "\n" + rest, 0644}},
         {{kFile, "rsync:abHash|" + StoredForm("pass") + "\n" + rest, 0640}}, 0},
        {"no bar", {{kFile, "rsync:abHash " + stored + "\n", 0640}}, {{kFile, "rsync:abHash " + stored + "\n", 0640}}, 0,
         {"/etc/rsyncd.secrets format error!"}},
        {"no line end", {{kFile, "rsync:abHash|" + odd, 0640}}, {{kFile, "rsync:abHash|" + odd, 0640}}, 0,
         {"/etc/rsyncd.secrets format error!"}},
        {"empty file", {{kFile, "", 0640}}, {{kFile, "", 0640}}, 0, {"can not get content from file"}},
        {"no file", {{kFile, std::nullopt}}, {{kFile, std::nullopt}}, 0, {"Open rsyncd.secrets Fail!!!"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(RunRsyncSecrets, c);
    // The last row leaves no file, so a rewriting row runs once more to give stat something to
    // look at. Owner root and group 25 are checked by hand because the rows give only content and
    // mode.
    RunStepCase(RunRsyncSecrets, cases[1]);
    struct stat st {};
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 25u);
}

TEST_F(PassSteps, RsyncdSecretsCopiesBecomeBase64)
{
    const char* kFile = "/etc/rsyncd.secrets";
    // Blanks at the end of a raw copy are its bytes, not padding.
    const std::string blankEnd = FindPassword("tail", [](const std::string& raw) {
        // A NUL, a line end or a bar in the raw bytes would change how the line is split, so such
        // candidates are skipped. The final blank is wanted: trimming it would lose the password's
        // last byte.
        return raw.back() == ' ' && raw.find_first_of(std::string("\n\0|", 3)) == std::string::npos;
    });
    const std::string plain = FindPassword("raw", [](const std::string& raw) {
        return raw.find_first_of(std::string("\n\0|", 3)) == std::string::npos && raw.back() != ' ';
    });
    const std::string stored = StoredForm(Canary());
    // Two raw copies and two Base64 copies, mixed with a line without a bar, an empty line and a
    // line that starts with blanks.
    const std::string before = "rsync:aaHash|" + RawForm(plain) + "\n" + "no bar here\n\n" + "  bob:bbHash|" + stored + "\n" + "eve:ccHash|" + RawForm(blankEnd) + "\n" + "ann:ddHash|" + stored + "\n";
    // The line without a bar and the empty line are dropped, the blanks before "bob" are removed,
    // and the order of the remaining users is kept. Base64 copies pass through unchanged.
    const std::string after = "rsync:aaHash|" + StoredForm(plain) + "\n" + "bob:bbHash|" + stored + "\n" +
                              "eve:ccHash|" + StoredForm(blankEnd) + "\n" + "ann:ddHash|" + stored + "\n";
    // The mode becomes 0640 even when no line needs converting, as the row starting from 0666
    // shows. Unlike the re-encrypting step, this one treats a missing file as a failure, and errno
    // 2 is "no such file".
    const StepCase cases[] = {
        {"raw, Base64 and broken lines", {{kFile, before, 0644}}, {{kFile, after, 0640}}, 0,
         {"UpdateRsyncdSecrets, err=0"}, CanaryForms()},
        {"Base64 only: the mode is still put right", {{kFile, after, 0666}}, {{kFile, after, 0640}}, 0},
        {"no file", {{kFile, std::nullopt}}, {{kFile, std::nullopt}}, -1,
         {"fail to open [/etc/rsyncd.secrets]! errno=2", "UpdateRsyncdSecrets, err=-1"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateRsyncdSecrets, c);
    EXPECT_EQ(PlainOf(StoredForm(blankEnd)), blankEnd);

    // Right after the first conversion the copy re-encrypts as it stands.
    LayFiles({{kFile, before, 0644}});
    // Runs the two steps in sequence on one file. The case after it lists no files before, so it
    // works on what this call wrote, and the re-encryption must find nothing to change there.
    ASSERT_EQ(UpdateRsyncdSecrets(), 0);
    RunStepCase(RunRsyncSecrets, {"then the re-encryption", {}, {{kFile, after, 0640}}, 0, {"UpdateRsyncSecrets"}});
    struct stat st {};
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_gid, 25u);
}
