#include <csignal>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "accounts_fixture.h"
#include "ad_fixture.h"
#include "kivo_group.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"
#include "sdk/accounts/domain/internal.h"

namespace kivo::test {
namespace {

const ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AdEnvironment);

TEST_F(AdTest, WrongPasswordIsRefusedAndChangesNothing)
{
    const MemberConfig before = MemberConfigNow();
    ASSERT_EQ(Join(1, "kivo.test", "Wrong-Pass1"), -1);
    // The Kerberos log-in is refused first; the NT4 try after it is refused too
    // and its step leaves the last word.
    EXPECT_TRUE(SyslogContains("kinit failed kinit: Password incorrect")) << Why();
    EXPECT_EQ(State(), "WINICheckAndJoinDomain=join domain fail\n");
    EXPECT_TRUE(MemberConfigNow() == before);
    EXPECT_EQ(AdController::Get().ComputerList().find("KIVONAS$"), std::string::npos);
    EXPECT_EQ(ControllerTestArgs(), std::string("[") + kDomain + "][" + kRealm + "]");
}

TEST_F(AdTest, AdsJoinMakesTheDeviceAMember)
{
    ASSERT_EQ(Join(2, "kivo.test"), 0) << Why();
    EXPECT_EQ(State(), "KIVOWinJoin1=success\n");
    EXPECT_NE(AdController::Get().ComputerList().find("KIVONAS$"), std::string::npos);
    const auto g = Global();
    EXPECT_EQ(g.at("security"), "ads");
    EXPECT_EQ(g.at("realm"), kRealm);
    EXPECT_EQ(g.at("workgroup"), kDomain) << "the NetBIOS name the controller gave";
    EXPECT_EQ(g.at("password server"), "10.42.1.2");
    EXPECT_EQ(ReadFile(SZF_SMB_WORKGROUP), "Workgroup: KIVO\n");
    std::string out;
    EXPECT_EQ(kivo::test::Run("testparm -s --suppress-prompt " SZF_SMB_CONF " 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"),
              "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\nhosts: files dns\n");
    EXPECT_EQ(Lines(ReadFile("/tmp/rc.record")), (std::vector<std::string>{"S80samba.sh stop", "S80samba.sh start"}));

    // The machine account works: the controller takes the device's own secret.
    EXPECT_EQ(kivo::test::Run("net ads testjoin 2>&1", &out), 0) << out;
    ASSERT_TRUE(WinbindAnswers());
    EXPECT_EQ(kivo::test::Run("wbinfo -t 2>&1", &out), 0) << out;

    // The ticket of the log-in, and a new one from the written krb5.conf.
    EXPECT_EQ(kivo::test::Run("klist -c /tmp/krb5cc_0 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("administrator@KIVO.TEST"), std::string::npos) << out;
    EXPECT_NE(out.find("krbtgt/KIVO.TEST@KIVO.TEST"), std::string::npos) << out;
    EXPECT_NE(ReadFile(SZF_KRB5_CONF).find("\t\tkdc = 10.42.1.2\n"), std::string::npos);
    EXPECT_EQ(kivo::test::Run(std::string("echo '") + kAlicePassword + "' | kinit -c /tmp/alice.cc alice@KIVO.TEST 2>&1 && "
                  "klist -c /tmp/alice.cc 2>&1", &out), 0)
        << out;
    EXPECT_NE(out.find("alice@KIVO.TEST"), std::string::npos) << out;
    RemoveAll("/tmp/alice.cc");
}

TEST_F(AdTest, DomainUserReadsAShareFromTheDevicesOwnServer)
{
    ASSERT_EQ(Join(2, "kivo.test"), 0) << Why();
    ASSERT_TRUE(WinbindAnswers());
    // Hers alone: the server must take her as the domain's alice, not as a guest.
    std::string uid;
    ASSERT_EQ(kivo::test::Run("wbinfo -S \"$(wbinfo -n 'KIVO\\alice' | cut -d' ' -f1)\"", &uid), 0) << uid;
    constexpr char kBytes[] = "report\0\x01\xff of the quarter\n";
    const std::string bytes(kBytes, sizeof kBytes - 1);
    MustRun("mkdir -p /volume1/share1 && chmod 0755 /volume1 /volume1/share1");
    WriteFile("/volume1/share1/report.bin", bytes, 0600);
    MustRun("chown " + uid.substr(0, uid.find('\n')) + " /volume1/share1/report.bin");
    RemoveAll("/tmp/out");

    const auto get = [](const std::string& password, std::string* out) {
        return kivo::test::Run("smbclient //127.0.0.1/share1 -U 'KIVO\\alice%" + password +
                                   "' -c 'get report.bin /tmp/out' 2>&1",
                               out);
    };
    std::string out;
    // smbd listens a moment after the start script returns.
    EXPECT_TRUE(WaitUntil([&] { return get(kAlicePassword, &out) == 0; }))
        << out << (FileExists("/var/log/samba/log.smbd") ? ReadFile("/var/log/samba/log.smbd") : "(no smbd log)");
    EXPECT_EQ(FileExists("/tmp/out") ? ReadFile("/tmp/out") : "(not fetched)", bytes);
    RemoveAll("/tmp/out");
    EXPECT_NE(get("Wrong-Pass1", &out), 0) << out;
    EXPECT_NE(out.find("NT_STATUS_LOGON_FAILURE"), std::string::npos) << out;
    EXPECT_FALSE(FileExists("/tmp/out"));

    // The start script's stop ends the three daemons and all they started.
    std::vector<pid_t> groups;
    for (const char* d : {"smbd", "nmbd", "winbindd"}) {
        const std::string pidFile = std::string("/run/samba/") + d + ".pid";
        ASSERT_TRUE(FileExists(pidFile)) << d;
        groups.push_back(static_cast<pid_t>(std::stol(ReadFile(pidFile))));
        EXPECT_EQ(::kill(-groups.back(), 0), 0) << d;
    }
    MustRun(std::string(SZF_SAMBA_RC) + " stop");
    for (const pid_t g : groups)
        EXPECT_NE(::kill(-g, 0), 0) << "process group " << g << " outlived the stop";
}

// The controller's clock ten minutes ahead, for one test: it is set back
// whatever the test did.
class AdClockTest : public AdTest {
protected:
    void TearDown() override
    {
        const std::string e = AdController::Get().SetClock("");
        EXPECT_TRUE(e.empty()) << e;
        AdTest::TearDown();
    }
};

TEST_F(AdClockTest, ControllerClockFarAheadIsRefusedNamingTheClock)
{
    const std::string e = AdController::Get().SetClock("+600s");
    ASSERT_TRUE(e.empty()) << e;
    std::string out;
    long skew = 0;
    ASSERT_EQ(kivo::test::Run("net ads info -S 10.42.1.2 2>&1", &out), 0) << out;
    ASSERT_TRUE(kivo::domain::ControllerClockSkew(out, time(nullptr), skew)) << out;
    ASSERT_NEAR(skew, 600, 30) << out;

    // The join itself gets through; the member's winbind then does not, and
    // the check after it names the clock.
    const MemberConfig before = MemberConfigNow();
    ASSERT_EQ(Join(2, "kivo.test"), -1) << Why();
    const std::string state = State();
    const std::string lead = "KIVOWinJoin1=The clock of this device is ";
    ASSERT_EQ(state.rfind(lead, 0), 0u) << Why();
    const long named = std::strtol(state.c_str() + lead.size(), nullptr, 10);
    EXPECT_NEAR(named, 600, 30) << state;
    EXPECT_NE(state.find(" seconds apart from the domain controller's; Kerberos allows 300. Please set the time.\n"),
              std::string::npos)
        << state;
    EXPECT_TRUE(MemberConfigNow() == before);
    EXPECT_FALSE(FileExists("/run/samba/winbindd.pid")) << "no winbindd for a workgroup";
}

TEST_F(AdTest, DomainQueriesAnswerWhatTheControllerHolds)
{
    ASSERT_EQ(Join(2, "kivo.test"), 0) << Why();
    ASSERT_TRUE(WinbindAnswers());
    std::string sid;
    ASSERT_EQ(AdController::Get().Tool("user show alice --attributes=objectSid", &sid), 0) << sid;
    ExpectDomainQueries(kRealm, 1, kDomain, sid, "objectSid: ");
}

TEST_F(AdTest, ListsAndCachesHoldTheDomainsAccounts)
{
    // A type 1 join starts the fetch of both lists in the background; the
    // caches take them in at their next refresh.
    ASSERT_EQ(Join(1, "kivo.test"), 0) << Why();
    EXPECT_TRUE(WaitUntil([] { return DomainListsWritten(kDomain); }, std::chrono::seconds(90))) << Why();
    // The start script's back-up of its databases ends the fetch.
    EXPECT_TRUE(WaitUntil([] { return Has(Lines(ReadFile("/tmp/rc.record")), "S80samba.sh bkptdb"); }));
    ExpectDomainAccounts(kDomain);

    // The whole domain, by the controller's spelling, without the machines.
    const std::string prefix = std::string(kDomain) + "\\";
    std::vector<std::string> users = {"alice", "bob"};
    users.insert(users.end(), kOddUsers.begin(), kOddUsers.end());
    for (int i = 0; i < kManyUsers; ++i)
        users.push_back(ManyUser(i));
    std::vector<std::string> groups = {"staff"};
    groups.insert(groups.end(), kOddGroups.begin(), kOddGroups.end());
    for (int i = 0; i < kManyGroups; ++i)
        groups.push_back(ManyGroup(i));
    const auto listed = [](int (*enumFn)(PKVLIBSZLIST*, int), int kind) {
        PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
        EXPECT_GE(enumFn(&pList, kind), 0) << std::hex << KVLIBCErrGet();
        const std::vector<std::string> items = Items(pList);
        KVLIBCSzListFree(pList);
        return std::set<std::string>(items.begin(), items.end());
    };
    const std::set<std::string> userList = listed(KIVOUserEnum, KIVO_USER_DOMAIN);
    for (const std::string& u : users)
        EXPECT_EQ(userList.count(prefix + u), 1u) << u;
    EXPECT_EQ(userList.count(prefix + "KIVONAS$"), 0u);
    const std::set<std::string> groupList = listed(KIVOGroupEnum, KIVO_GROUP_DOMAIN);
    for (const std::string& g : groups)
        EXPECT_EQ(groupList.count(prefix + g), 1u) << g;

    // Each user by its spelling and in capitals: one record, spelled as the
    // controller spells it.
    for (const std::string& u : users) {
        char szUpper[256];
        ASSERT_GT(KVLIBCUnicodeUTF8StrUpper((prefix + u).c_str(), szUpper, sizeof szUpper), 0) << u;
        PKIVOUSER pByName = nullptr, pByUpper = nullptr;
        ASSERT_EQ(KIVOUserGet((prefix + u).c_str(), &pByName), 0) << u << std::hex << KVLIBCErrGet();
        ASSERT_EQ(KIVOUserGet(szUpper, &pByUpper), 0) << szUpper << std::hex << KVLIBCErrGet();
        EXPECT_EQ(pByName->szName, prefix + u);
        EXPECT_STREQ(pByUpper->szName, pByName->szName);
        EXPECT_EQ(pByUpper->uid, pByName->uid) << u;
        KIVOUserFree(pByName);
        KIVOUserFree(pByUpper);
    }
    PKIVOGROUP pGroup = nullptr;
    ASSERT_EQ(KIVOGroupGet((prefix + "\u00c9QUIPE VENTES").c_str(), &pGroup), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(pGroup->szName, prefix + kOddGroups[0]);
    KIVOGroupFree(pGroup);
}

TEST_F(AdTest, LeavingForAWorkgroupAndJoiningAgain)
{
    ASSERT_EQ(Join(2, "kivo.test"), 0) << Why();
    ASSERT_EQ(Join(0, "WORKGROUP"), 0) << Why();
    auto g = Global();
    EXPECT_EQ(g.at("security"), "user");
    EXPECT_EQ(g.at("realm"), "*");
    EXPECT_EQ(g.at("workgroup"), "WORKGROUP");
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "passwd: files\nshadow: files\ngroup: files\nhosts: files dns\n");
    EXPECT_FALSE(FileExists("/run/samba/winbindd.pid")) << "no winbindd for a workgroup";

    // The controller keeps the account; a new join takes it over. By the
    // NetBIOS name alone, the realm is the one the controller names.
    ASSERT_EQ(Join(2, "kivo"), 0) << Why();
    g = Global();
    EXPECT_EQ(g.at("security"), "ads");
    EXPECT_EQ(g.at("realm"), kRealm);
    EXPECT_TRUE(SyslogContains("ads join: get FQDN=KIVO.TEST"));
    std::string out;
    EXPECT_EQ(kivo::test::Run("net ads testjoin 2>&1", &out), 0) << out;
    const std::string list = AdController::Get().ComputerList();
    EXPECT_EQ(list.find("KIVONAS$"), list.rfind("KIVONAS$")) << list;
}

}  // namespace
}  // namespace kivo::test
