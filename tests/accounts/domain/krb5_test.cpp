/*
 * Checks how the library writes krb5.conf and logs in through kinit, first against fake programs
 * that record their arguments and then against a real KDC on loopback. Each test fills a join
 * record, calls the library, and compares the return code with the written file, the recorded
 * state and the syslog. The login tests follow the retry: one try with DNS lookup of KDCs on, then
 * one with it off. The real-KDC fixture must build its database before the server starts, and the
 * server must answer before the first login.
 */
#include <csignal>
#include <cstring>
#include <sys/wait.h>

#include "join_fixture.h"

namespace kivo::test {
namespace {

using Lines = std::vector<std::string>;

// The record's pointers lead into static strings that the next call overwrites, so use one record
// at a time. The array fields stay terminated because the record starts zeroed and each copy
// leaves out the last byte.
KIVOWINJOININFO Record(const char* dc, const char* realm = "CORP.EXAMPLE", const char* account = "admin")
{
    KIVOWINJOININFO info{};
    static std::string acc, pw, name;
    acc = account;
    pw = "right pw";
    name = "CORP.EXAMPLE";
    info.szName = name.data();
    info.szAccount = acc.data();
    info.szPassword = pw.data();
    std::strncpy(info.szDCAddress, dc, sizeof info.szDCAddress - 1);
    std::strncpy(info.szRealm, realm, sizeof info.szRealm - 1);
    return info;
}

// Empty kdcLines still leaves the realm block in place, with nothing between its braces.
std::string Conf(const char* dnsKdc, const char* kdcLines)
{
    return std::string("[libdefaults]\n\tdefault_realm = CORP.EXAMPLE\n\tdns_lookup_realm = true\n"
                       "\tdns_lookup_kdc = ") +
           dnsKdc + "\n\n[realms]\n\tCORP.EXAMPLE = {\n" + kdcLines + "\t}\n";
}

using Krb5 = JoinTest;

TEST_F(Krb5, ConfigurationByteForByte)
{
    const KIVOWINJOININFO info = Record("dc1.corp.example:445,*,10.0.0.2");
    const char* kdcs = "\t\tkdc = dc1.corp.example\n\t\tkdc = 10.0.0.2\n";
    // DNS lookup turns false only when withKdc is 1, first is 0 and the address list is not empty.
    // A lone "*" counts as not empty yet gives no kdc line, and ":445" is cut from the host.
    struct Case {
        const char* dc;
        int withKdc, first;
        std::string want;
    } cases[] = {
        {"dc1.corp.example:445,*,10.0.0.2", 1, 1, Conf("true", kdcs)},
        {"dc1.corp.example:445,*,10.0.0.2", 1, 0, Conf("false", kdcs)},
        {"dc1.corp.example:445,*,10.0.0.2", 0, 0, Conf("true", "")},
        {"", 1, 0, Conf("true", "")},
        {"*", 1, 0, Conf("false", "")},
    };
    for (const Case& c : cases) {
        KIVOWINJOININFO i = info;
        std::strcpy(i.szDCAddress, c.dc);
        ASSERT_EQ(KIVOWinCreateKrb5Conf(&i, c.withKdc, c.first), 1);
        EXPECT_EQ(ReadFile(SZF_KRB5_CONF), c.want) << c.dc << c.withKdc << c.first;
    }
    // A realm with a line break and a brace would add lines of its own to the file, so it must be
    // refused.
    KIVOWINJOININFO bad = info;
    std::strcpy(bad.szRealm, "CORP.EXAMPLE = {\n\tkdc = evil");
    EXPECT_EQ(KIVOWinCreateKrb5Conf(&bad, 1, 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(Krb5, LoginTriesAgainWithoutDnsAndKeepsKinitsReason)
{
    // The shell characters in the account must reach kinit as one literal argument, while the
    // password goes in on stdin.
    KIVOWINJOININFO info = Record("dc1:445,dc2", "CORP.EXAMPLE", "adm$(id)'x");
    WriteFile("/tmp/kinit.err", "kinit: Cannot contact any KDC for realm 'CORP.EXAMPLE' while getting initial credentials\n"
                                "second line\n");
    WriteFile("/tmp/kinit.exit", "1");
    EXPECT_EQ(WINIDoKrb5Login(&info, 1), -1);
    // Only the first line of kinit's error output is kept.
    EXPECT_EQ(State(), "WINIDoKrb5Login=kinit: Cannot contact any KDC for realm 'CORP.EXAMPLE' while getting "
                       "initial credentials\n");
    EXPECT_EQ(ReadFakeArgs("kinit"), (Lines{"[adm$(id)'x@CORP.EXAMPLE] stdin=right pw",
                                            "[adm$(id)'x@CORP.EXAMPLE] stdin=right pw"}));
    // The clock is synchronised before or after kinit in both tries, not just once per login.
    EXPECT_EQ(ReadFakeArgs("kivosyncdctime"), (Lines{"[CORP.EXAMPLE]", "[CORP.EXAMPLE]"}));
    EXPECT_EQ(ReadFile(SZF_KRB5_CONF), Conf("false", "\t\tkdc = dc1\n\t\tkdc = dc2\n"));

    // Without KDC addresses there is one try.
    RemoveAll("/tmp/fake.kinit.args");
    // One call above left two entries in the argument record, so it had to be removed for this
    // count to mean one try.
    EXPECT_EQ(WINIDoKrb5Login(&info, 0), -1);
    EXPECT_EQ(ReadFakeArgs("kinit").size(), 1u);

    // Silence on the error output is success only with exit status 0.
    RemoveAll("/tmp/kinit.err");
    // The fake still exits with 1 but prints nothing, so the generic text takes the place of
    // kinit's reason.
    EXPECT_EQ(WINIDoKrb5Login(&info, 0), -1);
    EXPECT_EQ(State(), "WINIDoKrb5Login=Error System.\n");
    RemoveAll("/tmp/kinit.exit");
    EXPECT_EQ(WINIDoKrb5Login(&info, 1), 0);
    EXPECT_TRUE(SyslogContains("kinit success"));

    RemoveAll(SZF_KINIT);
    EXPECT_EQ(WINIDoKrb5Login(&info, 0), -1);
    EXPECT_EQ(State(), "WINIDoKrb5Login=Error System.\n");
    for (const std::string& l : SyslogLines())
        EXPECT_EQ(l.find("right pw"), std::string::npos) << l;
}

// Debian's MIT KDC on this program's loopback, and Debian's kinit at the
// device's path reading the krb5.conf the library wrote.
class RealKdc : public JoinTest {
protected:
    void SetUp() override
    {
        JoinTest::SetUp();
        // A database left by an earlier run would make kdb5_util create fail.
        RemoveAll("/tmp/kdc");
        WriteFile("/tmp/kdc/krb5.conf", "[libdefaults]\n\tdefault_realm = KIVO.TEST\n[realms]\n"
                                        "\tKIVO.TEST = {\n\t\tkdc = 127.0.0.1\n\t}\n");
        WriteFile("/tmp/kdc/kdc.conf", "[kdcdefaults]\n\tkdc_ports = 88\n\tkdc_tcp_ports = 88\n"
                                       "[realms]\n\tKIVO.TEST = {\n\t\tdatabase_name = /tmp/kdc/principal\n"
                                       "\t\tkey_stash_file = /tmp/kdc/stash\n\t\tacl_file = /tmp/kdc/kadm5.acl\n\t}\n");
        // The KDC tools get their own configuration, apart from the krb5.conf that the library
        // rewrites during the test.
        const std::string env = "KRB5_CONFIG=/tmp/kdc/krb5.conf KRB5_KDC_PROFILE=/tmp/kdc/kdc.conf ";
        // The stash file written by -s lets krb5kdc start without asking for the master password.
        MustRun(env + "kdb5_util create -s -r KIVO.TEST -P master-pw >/dev/null 2>&1");
        MustRun(env + "kadmin.local -r KIVO.TEST -q 'addprinc -pw Right-pw1 joiner' >/dev/null 2>&1");
        kivo::test::Run("mkdir -p /usr/kivo/sbin && ln -sf /usr/bin/kinit " SZF_KINIT);
        // An old ticket cache could satisfy the klist check without a new login.
        RemoveAll("/tmp/krb5cc_0");
    }
    void TearDown() override { StopKdc(); }
    void StartKdc()
    {
        kdc_ = fork();
        if (kdc_ == 0) {
            setenv("KRB5_CONFIG", "/tmp/kdc/krb5.conf", 1);
            setenv("KRB5_KDC_PROFILE", "/tmp/kdc/kdc.conf", 1);
            // With -n the server stays in the foreground, so kdc_ is the process that StopKdc must
            // signal and reap.
            execl("/usr/sbin/krb5kdc", "krb5kdc", "-n", "-r", "KIVO.TEST", (char*)nullptr);
            _exit(127);
        }
        // Ready once it answers a ticket request.
        for (int i = 0; i < 100; ++i) {
            // The wrong password is deliberate: this message appears only after the KDC has
            // replied. A separate cache keeps the probe away from the one under test.
            if (kivo::test::Run("echo x | KRB5_CONFIG=/tmp/kdc/krb5.conf kinit -c /tmp/kdc/probe joiner 2>&1 | "
                                "grep -q 'Password incorrect'") == 0)
                return;
            usleep(100000);
        }
        FAIL() << "the KDC did not answer";
    }
    // Resetting kdc_ makes the second call from TearDown do nothing, and the check keeps -1 out of
    // kill, where it would address many processes.
    void StopKdc()
    {
        if (kdc_ > 0) {
            kill(kdc_, SIGTERM);
            waitpid(kdc_, nullptr, 0);
            kdc_ = -1;
        }
    }
    pid_t kdc_ = -1;
};

TEST_F(RealKdc, RightAndWrongPasswordAndAStoppedKdc)
{
    StartKdc();
    KIVOWINJOININFO info = Record("127.0.0.1:445", "KIVO.TEST", "joiner");
    std::string pw = "Right-pw1";
    info.szPassword = pw.data();
    ASSERT_EQ(WINIDoKrb5Login(&info, 1), 0) << State();
    EXPECT_EQ(kivo::test::Run("klist -s -c /tmp/krb5cc_0"), 0) << "a ticket was stored";

    std::string wrong = "wrong-pw";
    info.szPassword = wrong.data();
    EXPECT_EQ(WINIDoKrb5Login(&info, 1), -1);
    EXPECT_NE(State().find("WINIDoKrb5Login=kinit: Password incorrect"), std::string::npos) << State();

    // The password is right again, so only the stopped server can explain the failure.
    StopKdc();
    info.szPassword = pw.data();
    EXPECT_EQ(WINIDoKrb5Login(&info, 1), -1);
    EXPECT_NE(State().find("Cannot contact any KDC for realm 'KIVO.TEST'"), std::string::npos) << State();
    EXPECT_EQ(ReadFile(SZF_KRB5_CONF), std::string("[libdefaults]\n\tdefault_realm = KIVO.TEST\n\tdns_lookup_realm = "
                                                   "true\n\tdns_lookup_kdc = false\n\n[realms]\n\tKIVO.TEST = {\n"
                                                   "\t\tkdc = 127.0.0.1\n\t}\n"))
        << "the second try";
}

}  // namespace
}  // namespace kivo::test
