#include <fstream>

#include "domain_fixture.h"
#include "sdk/accounts/domain/internal.h"

namespace kivo::test {
namespace {

using Args = std::vector<std::string>;

// Recorder: the arguments and standard input of each try, which a real controller cannot show.
TEST_F(DomainTest, AdsFetchUsesTheStoredCredentialOnStandardInput)
{
    SmbConf("\tsecurity=ads\n\trealm=CORP.EXAMPLE\n\tworkgroup=CORP\n\tpassword server=dc1.corp:389,dc2\n");
    WriteFile("/tmp/net.auth", "CORP\\joiner%pa ss\n");
    // The directory's answer, as the list takes it: every user by its own
    // spelling, a '$' inside a name kept, machine accounts left out.
    WriteFile("/tmp/net.list.dc2.U", "Got 5 replies\n\nsAMAccountName: alice\n\nsAMAccountName: pay$roll\n\n"
                                     "sAMAccountName: KIVONAS$\n\nsAMAccountName: Zo\u00eb \u00c5str\u00f6m\n\n"
                                     "samaccountname: bob\r\nsAMAccountName:: Ym9i\n");
    ASSERT_EQ(KIVOWinGetDomainUG(0), 0);
    EXPECT_EQ(WaitFetch(), 0);
    EXPECT_EQ(ReadFile(SZF_DOMAIN_USER), "alice\npay$roll\nZo\u00eb \u00c5str\u00f6m\nbob\n");
    EXPECT_FALSE(FileExists(SZF_DOMAIN_USER_PID));
    const std::string query = "ads search (&(objectClass=user)(!(objectClass=computer))) sAMAccountName";
    EXPECT_EQ(ReadFakeArgs("net"), (Args{"getauthuser fd= stdin=", query + " -S dc1.corp -U joiner fd=0 stdin=pa ss",
                                         query + " -S dc2 -U joiner fd=0 stdin=pa ss"}));
    EXPECT_TRUE(SyslogContains("domain user starts building."));

    // An answer without accounts is no list: the old one stays.
    WriteFile("/tmp/net.list.dc2.U", "Got 1 replies\n\nsAMAccountName: KIVONAS$\n");
    ASSERT_EQ(KIVOWinGetDomainUG(0), 0);
    EXPECT_EQ(WaitFetch(), 1);
    EXPECT_EQ(ReadFile(SZF_DOMAIN_USER), "alice\npay$roll\nZo\u00eb \u00c5str\u00f6m\nbob\n");
}

// Recorder: controllers that fail one by one, in the order the fetch must try them.
TEST_F(DomainTest, FetchFallsBackInOrder)
{
    struct Case {
        const char* global;
        const char* pdc;
        Args net;
        Args wbinfo;
    } cases[] = {
        // NT4 with "*": the controllers are passed over, the primary controller asked, then wbinfo.
        {"\tsecurity=domain\n\tworkgroup=NT4DOM\n\tpassword server=*\n", "10.1.1.1:139\n",
         {"getauthuser fd= stdin=", "getauthuser fd= stdin=", "rpc group -S 10.1.1.1 -P fd= stdin="},
         {"--domain=NT4DOM -g"}},
        // ADS without controllers: the KDC list, then the server-less queries.
        {"\tsecurity=ads\n\trealm=R\n\tworkgroup=\n", nullptr,
         {"getauthuser fd= stdin=", "ads search (objectClass=group) sAMAccountName -U % fd= stdin=",
          "ads search (objectClass=group) sAMAccountName -P fd= stdin=", "getauthuser fd= stdin=",
          "ads search (objectClass=group) sAMAccountName -S 10.2.2.2 -P fd= stdin="},
         {"-g"}},
    };
    for (const Case& c : cases) {
        SetUp();
        SmbConf(c.global);
        if (c.pdc)
            WriteFile(SZF_PDC_IP, c.pdc);
        WriteFile(SZF_KDC_IP, "10.2.2.2:88\n");
        WriteFile("/tmp/wbinfo.list", "G1\nG2\n");
        ASSERT_EQ(KIVOWinGetDomainUG(1), 0);
        EXPECT_EQ(WaitFetch(), 0);
        EXPECT_EQ(ReadFakeArgs("net"), c.net) << c.global;
        EXPECT_EQ(ReadFakeArgs("wbinfo"), c.wbinfo) << c.global;
        EXPECT_EQ(ReadFile(SZF_DOMAIN_GROUP), "G1\nG2\n");
    }
    EXPECT_TRUE(SyslogContains("get domain ug with method 2"));
}

// Recorder: every method failing.
TEST_F(DomainTest, FailedFetchKeepsTheOldList)
{
    SmbConf("\tsecurity=domain\n\tworkgroup=NT4DOM\n\tpassword server=pdc\n");
    WriteFile(SZF_DOMAIN_USER, "NT4DOM\\old\n");
    ASSERT_EQ(KIVOWinGetDomainUG(0), 0);
    EXPECT_EQ(WaitFetch(), 1);
    EXPECT_EQ(ReadFile(SZF_DOMAIN_USER), "NT4DOM\\old\n");
    EXPECT_FALSE(FileExists(SZF_DOMAIN_USER_PID)) << "a failed fetch must not block the next";
    EXPECT_TRUE(SyslogContains("query domain user/group fail using method=2"));
    EXPECT_TRUE(SyslogContains("query domain user/group fail using specify ip=pdc"));
    EXPECT_EQ(KIVOWinGetDomainUG(2), -1);
    EXPECT_TRUE(SyslogContains("bad parameter"));
}

// Recorder: a fetch still running.
TEST_F(DomainTest, RunningFetchIsNotStartedTwice)
{
    SmbConf("\tsecurity=domain\n\tworkgroup=NT4DOM\n");
    WriteFile("/tmp/wbinfo.list", "NT4DOM\\u1\n");
    // A live pid: this process itself.
    WriteFile(SZF_DOMAIN_USER_PID, std::to_string(getpid()) + "\n");
    ASSERT_EQ(KIVOWinGetDomainUG(0), 0);
    EXPECT_EQ(WaitFetch(), -1) << "no child";
    EXPECT_FALSE(FileExists(SZF_DOMAIN_USER));

    // A pid file left by a fetch that died does not block.
    WriteFile(SZF_DOMAIN_USER_PID, "999999\n");
    ASSERT_EQ(KIVOWinGetDomainUG(0), 0);
    EXPECT_EQ(WaitFetch(), 0);
    EXPECT_EQ(ReadFile(SZF_DOMAIN_USER), "NT4DOM\\u1\n");
}

// Recorder: a tool that exits 0 with nothing printed (a malformed answer).
TEST_F(DomainTest, ListCommandNeedsOutput)
{
    const std::string out = "/tmp/list-cmd.out";
    const char* ok[] = {"/bin/echo", "x", nullptr};
    const char* silent[] = {"/bin/true", nullptr};
    const char* fails[] = {"/bin/sh", "-c", "echo partial; exit 3", nullptr};
    EXPECT_EQ(KIVOWinIRunListCmd(ok, nullptr, out.c_str(), 0), 0);
    EXPECT_EQ(KIVOWinIRunListCmd(silent, nullptr, out.c_str(), 0), -1);
    EXPECT_EQ(KIVOWinIRunListCmd(fails, nullptr, out.c_str(), 0), -1);
    EXPECT_TRUE(SyslogContains("get domain user or group fail, get empty list"));
    EXPECT_EQ(KIVOWinIRunListCmd(nullptr, nullptr, out.c_str(), 0), -1);
    EXPECT_TRUE(SyslogContains("invalid parameter"));
}

}  // namespace
}  // namespace kivo::test
