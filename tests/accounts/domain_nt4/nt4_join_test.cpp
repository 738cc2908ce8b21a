// A real NT4-style domain for the device to join: Debian's smbd and nmbd as
// a classic primary domain controller, with domain logons, in namespaces of
// its own and started once per program. Its /etc is its own, so the machine
// accounts its add-machine script makes go into its own passwd file.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "accounts_fixture.h"
#include "devroot.h"
#include "domain_member.h"
#include "kvlib_error.h"
#include "namespace_server.h"
#include "sdk/accounts/domain/internal.h"

namespace kivo::test {
namespace {

constexpr const char* kDomain = "NT4DOM";
constexpr const char* kAdminPassword = "Adm1n-Pass!";
constexpr const char* kDcDir = "/srv/nt4dc";
constexpr const char* kDc = "10.42.3.2";

// The domain's administrator is the controller's root, as a classic
// controller names it.
constexpr const char* kDcSmbConf = R"(
[global]
	workgroup = NT4DOM
	netbios name = PDC1
	server role = classic primary domain controller
	passdb backend = tdbsam
	username map = /etc/samba/users.map
	add machine script = /bin/sh /etc/samba/add-machine.sh %u
	interfaces = lo eth0
	bind interfaces only = yes
	os level = 65
	preferred master = yes
	load printers = no
	disable spoolss = yes
	logging = file
	log file = /var/log/samba/log.%m
)";

// A machine account needs a Unix account first: the next uid from 3000.
constexpr const char* kAddMachine = R"SH(set -e
uid=3000
while IFS=: read -r name pw id rest; do
  if [ "$id" -ge "$uid" ] && [ "$id" -lt 4000 ]; then uid=$((id + 1)); fi
done < /etc/passwd
echo "$1:x:$uid:100:machine account:/nonexistent:/bin/false" >> /etc/passwd
)SH";

class Nt4Controller : public DomainController {
public:
    static Nt4Controller& Get()
    {
        static Nt4Controller dc;
        return dc;
    }
    int Exec(const std::string& cmd, std::string* out = nullptr) const { return server_.Exec(cmd, out); }
    // The controller's accounts, as its passdb lists them.
    std::string Passdb() const
    {
        std::string out;
        server_.Exec("pdbedit -L", &out);
        return out;
    }

private:
    std::string Start() override
    {
        const std::string dir = kDcDir;
        NamespaceServer::Options o;
        o.dir = dir;
        o.subnet = 3;
        o.etc["passwd"] = "root:x:0:0:root:/root:/bin/sh\n"
                          "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
                          "alice:x:2001:2000:Alice:/nonexistent:/bin/false\n"
                          "bob:x:2002:2000:Bob:/nonexistent:/bin/false\n";
        o.etc["group"] = "root:x:0:\nusers:x:100:\nstaff:x:2000:alice,bob\nnogroup:x:65534:\n";
        o.etc["hosts"] = "127.0.0.1 localhost\n10.42.3.2 pdc1\n";
        o.etc["samba/smb.conf"] = kDcSmbConf;
        o.etc["samba/users.map"] = "root = administrator\n";
        o.etc["samba/add-machine.sh"] = kAddMachine;
        o.ownDirs = {"/run/samba", "/var/log/samba", "/var/lib/samba", "/var/cache/samba"};
        o.script = "set -e\n: > " + dir + "/empty.conf\n"
                   "mkdir -m 0700 /var/lib/samba/private\n"
                   "printf '%s\\n%s\\n' '" + kAdminPassword + "' '" + kAdminPassword + "' | smbpasswd -a -s root\n"
                   "printf 'Al1ce-Pass!\\nAl1ce-Pass!\\n' | smbpasswd -a -s alice\n"
                   "printf 'B0b-Pass!\\nB0b-Pass!\\n' | smbpasswd -a -s bob\n"
                   "net groupmap add ntgroup=staff unixgroup=staff type=domain\n"
                   "date +%s.%N > " + dir + "/provisioned\n"
                   "nmbd -F --no-process-group --debug-stdout > " + dir + "/nmbd.log 2>&1 &\n"
                   "exec smbd -F --no-process-group --debug-stdout > " + dir + "/smbd.log 2>&1\n";
        // Ready when nmbd names the domain's logon servers and smbd answers.
        return Launch(
            "NT4 domain controller", o,
            [&] {
                return kivo::test::Run("nmblookup -s " + dir + "/empty.conf -A " + kDc +
                                       " 2>/dev/null | grep -q '<1c>' && smbclient -s " + dir + "/empty.conf -N -L //" +
                                       kDc + " >/dev/null 2>&1") == 0;
            },
            std::chrono::seconds(120), {"nmbd.log", "smbd.log"});
    }
};

class Nt4Environment : public ::testing::Environment {
public:
    void TearDown() override { EndDomain(Nt4Controller::Get()); }
};

const ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new Nt4Environment);

class Nt4Test : public DomainMemberTest {
protected:
    void SetUp() override { SetUpMember(Nt4Controller::Get(), kDc); }

    static int Join(int type, const char* name, const char* password = kAdminPassword, const char* dc = kDc)
    {
        return JoinAs(type, name, "administrator", password, dc);
    }
    static size_t Count(const std::string& text, const std::string& word)
    {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    }
};

TEST_F(Nt4Test, WrongPasswordIsRefusedAndChangesNothing)
{
    const MemberConfig before = MemberConfigNow();
    ASSERT_EQ(Join(1, "nt4dom", "Wrong-Pass1"), -1);
    // No realm for a NetBIOS name: the ADS road ends before any log-in, and
    // the controller refuses the RPC join.
    EXPECT_TRUE(SyslogContains("ads get FQDN name fail")) << Why();
    EXPECT_EQ(State(), "WINICheckAndJoinDomain=join domain fail\n");
    EXPECT_NE(ReadFile(SZF_LAST_JOIN_INFO).find("The attempted logon is invalid"), std::string::npos) << Why();
    EXPECT_TRUE(MemberConfigNow() == before);
    EXPECT_EQ(Nt4Controller::Get().Passdb().find("kivonas$"), std::string::npos);
    EXPECT_EQ(ControllerTestArgs(), "[NT4DOM][]");
}

TEST_F(Nt4Test, RpcJoinMakesTheDeviceAMember)
{
    ASSERT_EQ(Join(2, "nt4dom"), 0) << Why();
    EXPECT_EQ(State(), "KIVOWinJoin1=success\n");
    EXPECT_TRUE(SyslogContains("rpc join: use NetBios name=NT4DOM")) << Why();
    // The controller made the machine account in its passdb, and its
    // add-machine script the Unix account in its own passwd.
    std::string uid;
    for (const std::string& l : Lines(Nt4Controller::Get().Passdb()))
        if (l.rfind("kivonas$:", 0) == 0)
            uid = l.substr(9, l.find(':', 9) - 9);
    ASSERT_FALSE(uid.empty()) << Nt4Controller::Get().Passdb();
    EXPECT_TRUE(Has(Lines(ReadFile(std::string(kDcDir) + "/etc/passwd")),
                    "kivonas$:x:" + uid + ":100:machine account:/nonexistent:/bin/false"));
    EXPECT_EQ(ReadFile("/etc/passwd").find("kivonas$"), std::string::npos);
    const auto g = Global();
    EXPECT_EQ(g.at("security"), "domain");
    EXPECT_EQ(g.at("realm"), "*");
    EXPECT_EQ(g.at("workgroup"), kDomain);
    EXPECT_EQ(g.at("password server"), kDc);
    std::string out;
    EXPECT_EQ(kivo::test::Run("testparm -s --suppress-prompt " SZF_SMB_CONF " 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"),
              "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\nhosts: files dns\n");
    EXPECT_EQ(Lines(ReadFile("/tmp/rc.record")), (std::vector<std::string>{"S80samba.sh stop", "S80samba.sh start"}));

    // The machine secret works, for net and for winbindd.
    EXPECT_EQ(kivo::test::Run("net rpc testjoin 2>&1", &out), 0) << out;
    ASSERT_TRUE(WinbindAnswers());

    // The primary controller the join looked up.
    char szPdc[16] = "";
    EXPECT_EQ(KIVOWinIGetPDCIP(szPdc), 1) << ReadFile(SZF_PDC_IP);
    EXPECT_STREQ(szPdc, kDc);
}

TEST_F(Nt4Test, DomainQueriesAnswerWhatTheControllerHolds)
{
    ASSERT_EQ(Join(2, "nt4dom"), 0) << Why();
    ASSERT_TRUE(WinbindAnswers());
    std::string out;
    ASSERT_EQ(Nt4Controller::Get().Exec("pdbedit -v -u alice", &out), 0) << out;
    ExpectDomainQueries(kDomain, 0, kDomain, out, "User SID:");
}

TEST_F(Nt4Test, AnyControllerAndTheListsFromThePrimary)
{
    // "*": the join finds the controller by its domain name, and the list
    // fetch asks the primary controller the join looked up.
    ASSERT_EQ(Join(1, "nt4dom", kAdminPassword, "*"), 0) << Why();
    EXPECT_EQ(Global().at("password server"), "*");
    EXPECT_TRUE(WaitUntil([] { return DomainListsWritten(kDomain); }, std::chrono::seconds(90))) << Why();
    EXPECT_TRUE(SyslogContains("query domain user/group fail using specify ip=*")) << Why();
    EXPECT_FALSE(SyslogContains("fail using pdc ip")) << Why();
    EXPECT_FALSE(SyslogContains("get domain ug with method")) << Why();
    ExpectDomainAccounts(kDomain);
}

TEST_F(Nt4Test, LeavingForAWorkgroupAndJoiningAgain)
{
    ASSERT_EQ(Join(2, "nt4dom"), 0) << Why();
    ASSERT_EQ(Join(0, "WORKGROUP", "", ""), 0) << Why();
    const auto g = Global();
    EXPECT_EQ(g.at("security"), "user");
    EXPECT_EQ(g.at("realm"), "*") << "an NT4 member's realm stays";
    EXPECT_EQ(g.at("workgroup"), "WORKGROUP");
    EXPECT_EQ(g.count("password server"), 0u);
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "passwd: files\nshadow: files\ngroup: files\nhosts: files dns\n");

    // The controller keeps the account; a new join takes it over.
    ASSERT_EQ(Join(2, "nt4dom"), 0) << Why();
    EXPECT_EQ(Global().at("security"), "domain");
    std::string out;
    EXPECT_EQ(kivo::test::Run("net rpc testjoin 2>&1", &out), 0) << out;
    EXPECT_EQ(Count(Nt4Controller::Get().Passdb(), "kivonas$:"), 1u);
}

}  // namespace
}  // namespace kivo::test
