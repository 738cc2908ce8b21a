// The LDAP client settings against a real directory: Debian's slapd with a
// small tree loaded by ldapadd, in namespaces of its own, started once per
// program; Debian's nslcd and its name-service module on the device side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

#include "accounts_fixture.h"
#include "devroot.h"
#include "domain_member.h"
#include "kivo_group.h"
#include "kivo_ldap.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "namespace_server.h"
#include "steps/accounts/account_steps.h"
#include "syslog_capture.h"

namespace kivo::test {
namespace {

constexpr const char* kDir = "/srv/slapd";
constexpr const char* kUri = "ldap://10.42.2.2/";
constexpr const char* kBase = "dc=Kivo,dc=Test";

// What the tree needs of the standard schemas (RFC 4519, RFC 2307) beyond
// slapd's own, under their own numbers: the host's schema files are not in
// the device root.
constexpr const char* kSchema = R"(attributetype ( 0.9.2342.19200300.100.1.25 NAME 'dc'
  EQUALITY caseIgnoreIA5Match SUBSTR caseIgnoreIA5SubstringsMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.26 SINGLE-VALUE )
attributetype ( 2.5.4.11 NAME 'ou' EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
attributetype ( 1.3.6.1.1.1.1.2 NAME 'gecos' EQUALITY caseIgnoreIA5Match
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.26 SINGLE-VALUE )
attributetype ( 1.3.6.1.1.1.1.3 NAME 'homeDirectory' EQUALITY caseExactIA5Match
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.26 SINGLE-VALUE )
attributetype ( 1.3.6.1.1.1.1.4 NAME 'loginShell' EQUALITY caseExactIA5Match
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.26 SINGLE-VALUE )
attributetype ( 1.3.6.1.1.1.1.12 NAME 'memberUid' EQUALITY caseExactIA5Match
  SUBSTR caseExactIA5SubstringsMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.26 )
objectclass ( 0.9.2342.19200300.100.4.13 NAME 'domain' SUP top STRUCTURAL MUST dc )
objectclass ( 2.5.6.5 NAME 'organizationalUnit' SUP top STRUCTURAL MUST ou )
objectclass ( 0.9.2342.19200300.100.4.5 NAME 'account' SUP top STRUCTURAL MUST uid )
objectclass ( 1.3.6.1.1.1.2.0 NAME 'posixAccount' SUP top AUXILIARY
  MUST ( cn $ uid $ uidNumber $ gidNumber $ homeDirectory ) MAY ( userPassword $ loginShell $ gecos ) )
objectclass ( 1.3.6.1.1.1.2.2 NAME 'posixGroup' SUP top STRUCTURAL
  MUST ( cn $ gidNumber ) MAY ( userPassword $ memberUid ) )
)";

// Debian's nslcd gives the names as the directory holds them. carol and dave
// are held as the device's directory client names its users (the name, an at
// sign and the login suffix); erin as directories hold their users, by the
// bare name.
constexpr const char* kTree = R"(dn: dc=Kivo,dc=Test
objectClass: domain
dc: Kivo

dn: ou=people,dc=Kivo,dc=Test
objectClass: organizationalUnit
ou: people

dn: ou=groups,dc=Kivo,dc=Test
objectClass: organizationalUnit
ou: groups

dn: uid=carol@kivo.test,ou=people,dc=Kivo,dc=Test
objectClass: account
objectClass: posixAccount
uid: carol@kivo.test
cn: Carol
uidNumber: 5001
gidNumber: 5000
gecos: Carol Directory
homeDirectory: /home/carol
loginShell: /bin/sh

dn: uid=dave@kivo.test,ou=people,dc=Kivo,dc=Test
objectClass: account
objectClass: posixAccount
uid: dave@kivo.test
cn: Dave
uidNumber: 5002
gidNumber: 5000
homeDirectory: /home/dave

dn: uid=erin,ou=people,dc=Kivo,dc=Test
objectClass: account
objectClass: posixAccount
uid: erin
cn: Erin
uidNumber: 5003
gidNumber: 5000
homeDirectory: /home/erin
loginShell: /bin/sh

dn: cn=staff@kivo.test,ou=groups,dc=Kivo,dc=Test
objectClass: posixGroup
cn: staff@kivo.test
gidNumber: 5000
memberUid: carol@kivo.test
memberUid: dave@kivo.test

dn: cn=administrators@kivo.test,ou=groups,dc=Kivo,dc=Test
objectClass: posixGroup
cn: administrators@kivo.test
gidNumber: 5010
memberUid: carol@kivo.test
)";

class Slapd : public ProgramPeer {
public:
    static Slapd& Get()
    {
        static Slapd s;
        return s;
    }

private:
    std::string Start() override
    {
        if (!EnterOwnNetwork("kivonas"))
            return "no network namespace of our own";
        const auto t0 = std::chrono::steady_clock::now();
        const std::string dir = kDir;
        NamespaceServer::Options o;
        o.dir = dir;
        o.subnet = 2;
        o.etc["kivo/kivo.schema"] = kSchema;
        o.etc["kivo/slapd.conf"] = std::string("include /etc/kivo/kivo.schema\n"
                                               "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
                                               "pidfile ") + dir + "/slapd.pid\n"
                                   "database mdb\nsuffix \"" + kBase + "\"\n"
                                   "rootdn \"cn=admin," + kBase + "\"\nrootpw Adm1n-Pass\n"
                                   "directory " + dir + "/db\n"
                                   "access to * by * read\n";
        o.script = "mkdir -p " + dir + "/db\n"
                   "exec slapd -d 0 -f /etc/kivo/slapd.conf -h " + kUri + " > " + dir + "/slapd.log 2>&1\n";
        if (std::string e = server_.Start(o); !e.empty())
            return e;
        WriteFile(dir + "/tree.ldif", kTree);
        const bool up = server_.WaitReady([] { return Run(std::string("ldapsearch -x -H ") + kUri +
                                                  " -b '' -s base >/dev/null 2>&1") == 0; },
                                  std::chrono::seconds(60));
        if (!up)
            return "slapd did not answer: " + ReadFile(dir + "/init.log") + ReadFile(dir + "/slapd.log");
        std::string out;
        if (Run(std::string("ldapadd -x -H ") + kUri + " -D 'cn=admin," + kBase + "' -w Adm1n-Pass -f " + dir +
                    "/tree.ldif 2>&1",
                &out) != 0)
            return "ldapadd: " + out;
        std::fprintf(stderr, "directory server: answering with its tree after %.1f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return {};
    }
};

// nslcd of the device, from the device's own settings file; Debian's daemon
// knows no login suffix, which the device's client reads itself.
void StartNslcd()
{
    Run("mkdir -p /var/run/nslcd && sed '/^login_suffix/d' " SZF_NSLCD_CONF " > /etc/nslcd.conf && nslcd");
}
void StopNslcd()
{
    Run("[ -f /var/run/nslcd/nslcd.pid ] && kill $(cat /var/run/nslcd/nslcd.pid); "
        "i=0; while [ -e /var/run/nslcd/nslcd.pid ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done; "
        "rm -f /var/run/nslcd/nslcd.pid /var/run/nslcd/socket");
}

class DirectoryEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        StopNslcd();
        Slapd::Get().Stop();
        EndOwnNetworkProcesses();
    }
};
const ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new DirectoryEnvironment);

class Directory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (LinkedStatically())
            GTEST_SKIP() << "the board's static build cannot load the LDAP name-service module: "
                            "the directory's users and groups are not visible to it";
        const std::string& e = Slapd::Get().Up();
        ASSERT_TRUE(e.empty()) << e;
        ::chmod("/", 0755);  // nslcd reads its settings as root, the lookups run as anyone
        WriteAccountFiles(DefaultLocalUsers());
        WriteGroupFiles();
        RemoveUserCache();
        RemoveGroupCache();
        WriteFile(SZF_NSSWITCH_CONF, "passwd: files\nshadow: files\ngroup: files\nhosts: files\n");
        KVLIBCErrSet(0, nullptr, 0);
        ClearSyslog();
    }
    void TearDown() override { StopNslcd(); }
};

TEST_F(Directory, SettingsLeadTheNameServiceToTheDirectory)
{
    WriteFile(SZF_NSLCD_CONF, std::string("uri ") + kUri + "\nbase " + kBase + "\n");
    char szBase[256] = "", szSuffix[64] = "";
    ASSERT_EQ(KIVOLDAPBaseDNGet(szBase, sizeof szBase), 0);
    EXPECT_STREQ(szBase, kBase);
    ASSERT_EQ(KIVOLDAPLoginSuffixGet(szSuffix, sizeof szSuffix), 0);
    EXPECT_STREQ(szSuffix, "kivo.test");
    for (const char* db : {"passwd", "shadow", "group"})
        ASSERT_EQ(KIVOLDAPNssSet(db, "ldap", 1), 0) << db;
    EXPECT_EQ(ReadFile(SZF_NSSWITCH_CONF), "passwd: files ldap\nshadow: files ldap\ngroup: files ldap\nhosts: files\n");
    StartNslcd();
    ASSERT_TRUE(WaitUntil([] { return FileExists("/var/run/nslcd/socket"); }));

    // A directory user by the name the suffix makes.
    const std::string carol = std::string("carol@") + szSuffix;
    PKIVOUSER pUser = nullptr;
    ASSERT_EQ(KIVOUserGet(carol.c_str(), &pUser), 0) << std::hex << KVLIBCErrGet();
    EXPECT_STREQ(pUser->szName, carol.c_str());
    EXPECT_EQ(pUser->uid, 5001);
    EXPECT_EQ(pUser->gid, 5000);
    EXPECT_STREQ(pUser->szGecos, "Carol Directory");
    EXPECT_STREQ(pUser->szHome, "/home/carol");
    EXPECT_EQ(pUser->kind, KIVO_USER_LDAP);
    KIVOUserFree(pUser);
    pUser = nullptr;
    ASSERT_EQ(KIVOUserGetByUID(5002, &pUser), 0) << std::hex << KVLIBCErrGet();
    EXPECT_STREQ(pUser->szName, "dave@kivo.test");
    KIVOUserFree(pUser);

    // Its group, and the directory's administrators by the suffix.
    PKIVOGROUP pGroup = nullptr;
    ASSERT_EQ(KIVOGroupGet("staff@kivo.test", &pGroup), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(pGroup->gid, 5000);
    KIVOGroupFree(pGroup);
    EXPECT_EQ(KIVOGroupIsAdminGroupMemberEx(carol.c_str(), 1), 1);
    EXPECT_EQ(KIVOGroupIsAdminGroupMemberEx("dave@kivo.test", 1), 0);

    // Without the source the directory is out of sight again.
    for (const char* db : {"passwd", "shadow", "group"})
        ASSERT_EQ(KIVOLDAPNssSet(db, "ldap", 0), 0) << db;
    pUser = nullptr;
    EXPECT_EQ(KIVOUserGet(carol.c_str(), &pUser), -1);
    KIVOUserFree(pUser);
}

TEST_F(Directory, AnExplicitLoginSuffixNamesTheUsers)
{
    // The suffix names the users; the base only says where they are.
    WriteFile(SZF_NSLCD_CONF, std::string("uri ") + kUri + "\nbase ou=people," + kBase + "\nlogin_suffix kivo.test\n");
    char szSuffix[64] = "";
    ASSERT_EQ(KIVOLDAPLoginSuffixGet(szSuffix, sizeof szSuffix), 0);
    EXPECT_STREQ(szSuffix, "kivo.test");
    ASSERT_EQ(KIVOLDAPNssSet("passwd", "ldap", 1), 0);
    StartNslcd();
    ASSERT_TRUE(WaitUntil([] { return FileExists("/var/run/nslcd/socket"); }));
    int uid = 0, gid = 0;
    char szHome[64] = "";
    ASSERT_EQ(KIVOUserInfoGetFromNssByName((std::string("dave@") + szSuffix).c_str(), &uid, &gid, nullptr, 0, szHome,
                                           sizeof szHome, nullptr, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(uid, 5002);
    EXPECT_STREQ(szHome, "/home/dave");
    EXPECT_EQ(KIVOUserInfoGetFromNssByName("nobody@kivo.test", &uid, &gid, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                           nullptr),
              -1);
    EXPECT_EQ(KVLIBCErrGet(), 0x1D00);
}

TEST_F(Directory, UsersHeldByTheirBareNames)
{
    WriteFile(SZF_NSLCD_CONF, std::string("uri ") + kUri + "\nbase " + kBase + "\n");
    for (const char* db : {"passwd", "shadow", "group"})
        ASSERT_EQ(KIVOLDAPNssSet(db, "ldap", 1), 0) << db;
    StartNslcd();
    ASSERT_TRUE(WaitUntil([] { return FileExists("/var/run/nslcd/socket"); }));
    std::string out;
    ASSERT_EQ(kivo::test::Run("getent passwd erin", &out), 0) << out;
    ASSERT_NE(out.find(":5003:"), std::string::npos) << out;

    // The device names her with the login suffix, in any case of it; her
    // bare name is no local account.
    for (const char* name : {"erin@kivo.test", "erin@KIVO.TEST"}) {
        PKIVOUSER pUser = nullptr;
        ASSERT_EQ(KIVOUserGet(name, &pUser), 0) << name << std::hex << KVLIBCErrGet();
        EXPECT_STREQ(pUser->szName, name);
        EXPECT_EQ(pUser->uid, 5003);
        EXPECT_STREQ(pUser->szHome, "/home/erin");
        EXPECT_EQ(pUser->kind, KIVO_USER_LDAP);
        KIVOUserFree(pUser);
    }
    // By her uid she has the same name.
    PKIVOUSER pUser = nullptr;
    ASSERT_EQ(KIVOUserGetByUID(5003, &pUser), 0) << std::hex << KVLIBCErrGet();
    EXPECT_STREQ(pUser->szName, "erin@kivo.test");
    EXPECT_EQ(pUser->kind, KIVO_USER_LDAP);
    KIVOUserFree(pUser);
    pUser = nullptr;
    EXPECT_EQ(KIVOUserGet("erin", &pUser), -1);
    KIVOUserFree(pUser);
    pUser = nullptr;
    EXPECT_EQ(KIVOUserGet("erin@other.test", &pUser), -1);
    KIVOUserFree(pUser);
    // A local account of the bare name is never taken for her.
    pUser = nullptr;
    EXPECT_EQ(KIVOUserGet("admin@kivo.test", &pUser), -1);
    KIVOUserFree(pUser);

    // Directory users with bare names look local by name alone; only the
    // file tells them apart.

    const std::string before = ReadFile("/etc/passwd");
    ASSERT_EQ(UPDTpasswdRewrite(), 0);
    const std::string after = ReadFile("/etc/passwd");
    EXPECT_EQ(after.find("erin"), std::string::npos) << after;
    EXPECT_EQ(after.find("@kivo.test"), std::string::npos) << after;
    EXPECT_EQ(Lines(after).size(), Lines(before).size()) << after;
    for (const std::string& line : Lines(before))
        EXPECT_NE(after.find(line.substr(0, line.find(':') + 1)), std::string::npos) << line;
}

}  // namespace
}  // namespace kivo::test
