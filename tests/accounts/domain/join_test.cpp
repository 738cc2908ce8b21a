/*
 * Drives whole joins and leaves through KIVOWinJoin1 and checks what they leave on the device. A
 * test sets up the answers of the fake tools, calls Join with a Request, and then reads back
 * smb.conf, the state file, nsswitch.conf, the tools' recorded arguments and the order of service
 * stops and starts. Failures are compared with a copy of smb.conf taken before the call, since a
 * join that fails has to put the old settings back. The fakes' files persist between two joins of
 * one test, so a loop either calls SetUp again or relies on them on purpose.
 */
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

#include "join_fixture.h"
#include "kvlib_file.h"
#include "sdk/accounts/domain/internal.h"

namespace kivo::test {
namespace {

using Lines = std::vector<std::string>;
// The blank and the semicolon would show if the password were split into words or passed through a
// shell.
constexpr const char* kPassword = "Pa ss;w0rd";

// The tests fill this by field name, and C++ wants those names in the order declared here, so
// moving a field breaks the callers.
struct Request {
    // 0 is a workgroup and 1 a domain with the background refresh.
    int type = 2;  // a domain without the background refresh
    int keep = 0;
    std::string name;
    std::string dc;
    std::string realm;
    std::string netbios;
    std::string account = "admin";
};

int Join(const Request& r)
{
    KIVOWINJOININFO info{};
    info.iJoinType = r.type;
    info.bKeepService = r.keep;
    // The record takes writable pointers, so the texts are copied into locals. These live until
    // KIVOWinJoin1 returns and no longer.
    std::string name = r.name, account = r.account, password = kPassword;
    info.szName = name.data();
    info.szAccount = account.data();
    info.szPassword = password.data();
    // The record starts zeroed and one byte is held back, so the text stays terminated. A text
    // longer than the field is cut without notice.
    std::strncpy(info.szDCAddress, r.dc.c_str(), sizeof info.szDCAddress - 1);
    std::strncpy(info.szRealm, r.realm.c_str(), sizeof info.szRealm - 1);
    std::strncpy(info.szNetBIOSName, r.netbios.c_str(), sizeof info.szNetBIOSName - 1);
    return KIVOWinJoin1(&info);
}

// The pairs and the comment lines of [global], as smb.conf holds them.
struct Global {
    std::map<std::string, std::string> pairs;
    Lines comments;
};

// Parses [global] apart from the code under test. A key given twice keeps its last value, so pairs
// cannot show a duplicate line.
Global ReadGlobal()
{
    Global g;
    std::istringstream in(ReadFile(SZF_SMB_CONF));
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l[0] == '[') {
            inside = l == "[global]";
            continue;
        }
        if (!inside || l.empty())
            continue;
        // Looks at the first character alone. An indented "; old = setting" is therefore taken as
        // a pair with the key "; old" and makes a comparison of pairs fail if it is still in the
        // file.
        if (l[0] == '#' || l[0] == ';') {
            g.comments.push_back(l);
            continue;
        }
        // Splits at the first '=', so "idmap config * : range=3000-7999" keeps its colon in the
        // key. A line without '=' becomes a key with an empty value.
        const size_t eq = l.find('=');
        auto trim = [](std::string s) {
            // On a text of blanks find_first_not_of gives npos and erase empties the string. The
            // next line then erases from npos + 1, which is 0.
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        g.pairs[trim(l.substr(0, eq))] = eq == std::string::npos ? "" : trim(l.substr(eq + 1));
    }
    return g;
}

// The fakes of an ADS domain whose controller answers at 10.0.0.5.
void AdsDomain()
{
    WriteFile("/tmp/net.out.ads-info", "Realm=CORP.EXAMPLE\n");
    WriteFile("/tmp/net.out.lookup-ldap", "10.0.0.5:389\n10.0.0.6:389\n");
    // INet~Services is a group of the same type as CORP and comes first, so the lookup has to pass
    // over it to find the workgroup.
    WriteFile("/tmp/nmb.10.0.0.5", "Looking up status of 10.0.0.5\n"
                                   "\tDC1             #00$ -         B #ACTIVE$\n"
                                   "\tINet~Services   #1c$ - #GROUP$ B #ACTIVE$\n"
                                   "\tCORP            #1c$ - #GROUP$ B #ACTIVE$\n");
    // The join prints nothing, and the fake net exits 1 when it has neither output nor an exit
    // file.
    WriteFile("/tmp/net.exit.ads-join", "0");
}

void ExpectNoSecretInArgs()
{
    // The fake logs standard input after " fd=", where the password belongs, so the search stops
    // there. In a line without that mark the whole text is searched.
    for (const std::string& l : ReadFakeArgs("net"))
        EXPECT_EQ(l.substr(0, l.find(" fd=")).find(kPassword), std::string::npos) << l;
    for (const std::string& l : SyslogLines())
        EXPECT_EQ(l.find(kPassword), std::string::npos) << l;
    EXPECT_EQ(ReadFile(SZF_WIN_STATE).find(kPassword), std::string::npos);
}

// A device in no domain: it has no realm and no password server, so a join has to add these lines
// and not just change them.
constexpr const char* kWorkgroupGlobal =
    "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n\tserver string=files\n"
    "\tidmap config * : range=3000-7999\n";

// Recorder: the arguments and standard input the tools were given (the password never among them), which a real controller cannot show.
TEST_F(JoinTest, AdsJoinWritesTheDomainSettings)
{
    WriteFile(SZF_SMB_CONF, std::string(kWorkgroupGlobal) + kShares);
    // With the old file gone, the CORP found in it at the end must come from this join.
    RemoveAll(SZF_SMB_WORKGROUP);
    AdsDomain();
    ASSERT_EQ(Join({.name = "corp.example", .dc = "10.0.0.5"}), 0) << State();
    EXPECT_EQ(State(), "KIVOWinJoin1=success\n");
    const Global g = ReadGlobal();
    // The whole map is compared, so an extra setting fails as well. The realm matches the
    // controller's answer in upper case although corp.example was asked for, and CORP matches the
    // NetBIOS answer.
    EXPECT_EQ(g.pairs, (std::map<std::string, std::string>{{"security", "ads"},
                                                           {"realm", "CORP.EXAMPLE"},
                                                           {"password server", "10.0.0.5"},
                                                           {"workgroup", "CORP"},
                                                           {"server string", "files"},
                                                           {"idmap config * : range", "3000-7999"}}));
    EXPECT_NE(ReadFile(SZF_SMB_CONF).find(kShares), std::string::npos);
    Testparm(SZF_SMB_CONF);
    // One block ended by "--" means the join command ran once. This small file holds the domain
    // settings alone, without the shares or the other settings of smb.conf.
    EXPECT_EQ(ReadFile("/tmp/fake.smb.ads"),
              "[global]\nsecurity=ads\nworkgroup=CORP\nrealm=CORP.EXAMPLE\npassword server=10.0.0.5\n--\n");
    EXPECT_FALSE(FileExists(SZF_SMB_ADS));
    EXPECT_EQ(ReadFile(SZF_SMB_WORKGROUP), "Workgroup: CORP\n");
    const Lines net = ReadFakeArgs("net");
    // fd=0 tells net to read the password from standard input, so the command line carries just
    // the account.
    EXPECT_NE(std::find(net.begin(), net.end(), std::string("ads join -s /usr/kivo/etc/smb.ads -U admin fd=0 stdin=") +
                                                    kPassword),
              net.end());
    EXPECT_EQ(ReadFakeArgs("kinit"), (Lines{std::string("[admin@CORP.EXAMPLE] stdin=") + kPassword}));
    EXPECT_EQ(ReadFakeArgs("kivosyncdctime"), (Lines{"[CORP.EXAMPLE]"}));
    EXPECT_EQ(ReadFakeArgs("nmblookup"), (Lines{"-A 10.0.0.5"}));
    // The service is stopped once and started once, and the stop comes first.
    EXPECT_EQ(RcLines(), (Lines{"S80samba.sh stop", "S80samba.sh start"}));
    // winbind is added to three of the databases. gshadow and hosts stay as they were.
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"),
              "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\ngshadow: files\nhosts: files dns\n");
    ExpectNoSecretInArgs();
}

// The controller's answer is written into krb5.conf and smb.conf as it stands:
// a realm there that is no name is refused, and the record keeps its own.
TEST_F(JoinTest, RealmOfTheAnswerMustBeAName)
{
    // One realm has a control character, one a carriage return at its end, one a blank, one a
    // brace, and the last bytes outside ASCII.
    const char* const answers[] = {
        "Realm=CORP\x01X\n", "Realm: CORP.EXAMPLE\r\n", "Realm=CORP EXAMPLE\n",
        "Realm=CORP}\n", "Realm: rv\xff\xff\r: Klm:\n",
    };
    for (const char* answer : answers) {
        WriteFile("/tmp/net.out.ads-info", answer);
        KIVOWINJOININFO info{};
        // KEPT stands in the record beforehand, so a refused answer that is copied anyway would be
        // seen.
        std::strcpy(info.szDCAddress, "10.0.0.5");
        std::strcpy(info.szRealm, "KEPT");
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(WINIGetRealm(&info), -1) << answer;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << answer;
        EXPECT_STREQ(info.szRealm, "KEPT") << answer;
        char out[64] = "same";
        // A negative result and 0 both mean that no realm was written, and the buffer must be
        // untouched in either case.
        EXPECT_LE(kivo::domain::AdsInfoRealm(out, sizeof out), 0) << answer;
        EXPECT_STREQ(out, "same") << answer;
    }
    // Both "=" and ":" are accepted as separator, blanks after it are skipped, and the letters
    // keep their case.
    for (const char* answer : {"Realm=corp.example\n", "Realm:   corp.example\n"}) {
        WriteFile("/tmp/net.out.ads-info", answer);
        KIVOWINJOININFO info{};
        std::strcpy(info.szDCAddress, "10.0.0.5");
        ASSERT_EQ(WINIGetRealm(&info), 0) << answer;
        EXPECT_STREQ(info.szRealm, "corp.example");
    }
}

// Recorder: a controller that refuses the unsigned join and a KDC that fails twice, on demand.
TEST_F(JoinTest, AnyControllerAndTheSignedRetry)
{
    // The hook below runs before the fake reads /tmp/net.exit.ads-join. It rewrites that file on
    // each run and so overrides the 0 written here.
    AdsDomain();
    // The unsigned join is refused; the signed one goes through.
    WriteFile("/tmp/net.hook.ads-join", "#!/bin/sh\ngrep -q 'sasl wrapping=sign' " SZF_SMB_ADS
                                        " && echo 0 > /tmp/net.exit.ads-join || echo 1 > /tmp/net.exit.ads-join\n",
              0755);
    // kinit fails with and without DNS for the KDCs, then works without KDC lines.
    WriteFile("/tmp/kinit.failfirst", "2");
    WriteFile("/tmp/nmb.10.0.0.5", "\tCORP            #1c$ - #GROUP$ B #ACTIVE$\n");
    ASSERT_EQ(Join({.name = "corp.example", .dc = "*"}), 0) << State();
    EXPECT_EQ(ReadGlobal().pairs.at("client ldap sasl wrapping"), "sign");
    // The user's "*" is stored as given, not replaced by the address that answered.
    EXPECT_EQ(ReadGlobal().pairs.at("password server"), "*");
    EXPECT_EQ(ReadGlobal().pairs.at("workgroup"), "CORP");
    Testparm(SZF_SMB_CONF);
    EXPECT_EQ(ReadFakeArgs("nmblookup"), (Lines{"-A 10.0.0.5"})) << "the KDC list, the \"*\" never";
    EXPECT_EQ(ReadFakeArgs("kinit").size(), 3u);
    // The file left behind is that of the third try, so it names no KDC and leaves finding one to
    // DNS.
    EXPECT_EQ(ReadFile(SZF_KRB5_CONF).find("\t\tkdc = "), std::string::npos);
    EXPECT_NE(ReadFile(SZF_KRB5_CONF).find("dns_lookup_kdc = true"), std::string::npos) << "the try without KDCs";
    const std::string ads = ReadFile("/tmp/fake.smb.ads");
    // Two unsigned attempts come before the signed one. The signed setting that worked is then
    // also stored in smb.conf, as checked above.
    EXPECT_EQ(ads, "[global]\nsecurity=ads\nworkgroup=CORP\nrealm=CORP.EXAMPLE\npassword server=*\n--\n"
                   "[global]\nsecurity=ads\nworkgroup=CORP\nrealm=CORP.EXAMPLE\npassword server=*\n--\n"
                   "[global]\nsecurity=ads\nworkgroup=CORP\nclient ldap sasl wrapping=sign\nrealm=CORP.EXAMPLE\n"
                   "password server=*\n--\n");
}

// Recorder: an ADS road that finds no realm while the NT4 join succeeds, on demand.
TEST_F(JoinTest, AdsFailingFallsBackToNt4)
{
    // No realm can be found for a name without a dot: the ADS join gives up.
    WriteFile("/tmp/net.out.lookup-dc", "10.0.0.9:139\n");
    // Both the join's exit status and the primary controller's address are supplied, so the NT4
    // road can finish.
    WriteFile("/tmp/net.exit.rpc-join", "0");
    // After the join the controller's port 445 is tried. Without this listener the NT4 join would
    // be undone as well.
    Listener smb(445);
    ASSERT_TRUE(smb.ok());
    JoinedController("rpc:desthost", "rpc:mtime", "127.0.0.1");
    JoinedController("ads:dc_name", "ads:mtime", "127.0.0.3");  // closed: must not be the one asked
    ASSERT_EQ(Join({.name = "nt4dom"}), 0) << State();
    EXPECT_EQ(State(), "KIVOWinJoin1=success\n");
    const Global g = ReadGlobal();
    EXPECT_EQ(g.pairs.at("security"), "domain");
    // An NT4 domain has no realm, so the old CORP.EXAMPLE is replaced by "*" and does not linger.
    EXPECT_EQ(g.pairs.at("realm"), "*");
    EXPECT_EQ(g.pairs.at("workgroup"), "NT4DOM");
    EXPECT_EQ(g.pairs.at("password server"), "dc1.corp.example") << "no list given: unchanged";
    Testparm(SZF_SMB_CONF);
    EXPECT_EQ(ReadFile(SZF_PDC_IP), "10.0.0.9:139\n");
    // A single block with security=domain shows that the ADS road gave up before its join command.
    EXPECT_EQ(ReadFile("/tmp/fake.smb.ads"), "[global]\nsecurity=domain\nworkgroup=NT4DOM\nrealm=*\n--\n");
    EXPECT_TRUE(SyslogContains("ads get FQDN name fail"));
    EXPECT_TRUE(ReadFakeArgs("kinit").empty());
    ExpectNoSecretInArgs();
}

// Recorder: a join the tools report done by a controller whose port 445 is closed.
TEST_F(JoinTest, ClosedControllerPortUndoesTheJoin)
{
    const std::string before = ReadFile(SZF_SMB_CONF);
    AdsDomain();
    JoinedController("ads:dc_name", "ads:mtime", "127.0.0.1");
    ASSERT_EQ(Join({.name = "corp.example", .dc = "10.0.0.5", .netbios = "corp"}), -1);
    EXPECT_EQ(State(), "KIVOWinJoin1=445/tcp is unreachable for DC. Please check the network and firewall settings.\n");
    // The files are compared as text, so the undo has to bring back order and layout too, not just
    // the values.
    EXPECT_EQ(ReadFile(SZF_SMB_CONF), before);
    EXPECT_EQ(ReadFile(SZF_SMB_WORKGROUP), "Workgroup: CORP\n");
    EXPECT_EQ(ReadFile(SZF_DOMAIN_USER), "CORP\\alice\n");
    EXPECT_EQ(ReadFile(SZF_DOMAIN_GROUP), "CORP\\staff\n");
    // The backup is a working file of the join and must not outlive it.
    EXPECT_FALSE(FileExists(SZF_SMB_CONF ".bak"));
    EXPECT_TRUE(RcLines().empty()) << "the service is stopped only after the check";
    EXPECT_TRUE(SyslogContains("445/tcp for DC [127.0.0.1] is unreachable."));
    // The controller test runs detached and starts late, so it is waited for here. It would
    // otherwise write its record into the next test.
    EXPECT_EQ(WaitControllerTest(), (Lines{"[CORP][CORP.EXAMPLE]"}));
}

// Recorder: a join the controller took that leaves the device without the
// domain: the controller refusing the machine account, or winbind silent
// with the controller's clock 10 minutes ahead. Each is undone and named.
TEST_F(JoinTest, JoinThatDoesNotWorkIsUndoneAndNamed)
{
    struct Case {
        // The file that breaks the join in this case.
        const char* file;
        // The start of the state line. The clock message goes on with a number that changes from
        // run to run, so the whole line cannot be compared.
        const char* state;
    } cases[] = {
        {"/tmp/net.exit.ads-testjoin", "KIVOWinJoin1=The domain does not accept the machine account of this device.\n"},
        {"/tmp/wbinfo.down", "KIVOWinJoin1=The clock of this device is "},
    };
    for (const Case& c : cases) {
        // gtest runs SetUp once per test, not per case, so the files that made the first case fail
        // are cleared by hand.
        SetUp();
        const std::string before = ReadFile(SZF_SMB_CONF);
        const std::string nss = ReadFile("/etc/nsswitch.conf");
        AdsDomain();
        // The controller's answer, 10 minutes ahead of the clock at the join's start.
        char szAhead[64];
        const time_t ahead = time(nullptr) + 600;
        struct tm tm {};
        localtime_r(&ahead, &tm);
        // The text has the form of a date with the zone's name at the end, made from local time so
        // that the zone fits the hours.
        strftime(szAhead, sizeof szAhead, "%a, %d %b %Y %H:%M:%S %Z\n", &tm);
        WriteFile("/tmp/net.out.ads-time", szAhead);
        // The exit file needs a status in it, here 1. For wbinfo.down it is enough that the file
        // exists.
        WriteFile(c.file, c.file == std::string("/tmp/wbinfo.down") ? "" : "1");
        ASSERT_EQ(Join({.name = "corp.example", .dc = "10.0.0.5"}), -1) << c.file;
        const std::string state = State();
        EXPECT_EQ(state.substr(0, std::strlen(c.state)), c.state);
        EXPECT_EQ(ReadFile(SZF_SMB_CONF), before) << c.file;
        EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), nss) << c.file;
        // The member's service ends before the workgroup's starts.
        EXPECT_EQ(RcLines(), (Lines{"S80samba.sh stop", "S80samba.sh start", "S80samba.sh stop", "S80samba.sh start"}))
            << c.file;
        if (c.file != std::string("/tmp/wbinfo.down"))
            continue;
        // Winbind is given its time first; the skew is what is left of the 10 minutes then.
        const long skew = std::strtol(state.c_str() + std::strlen(c.state), nullptr, 10);
        // The controller's clock stands still in the file while the device's runs on, so 600
        // shrinks by the time waited. Above 300 it is still too far apart for Kerberos. A wait of
        // five minutes or more would fail here.
        EXPECT_GT(skew, 300) << state;
        EXPECT_LE(skew, 600) << state;
        EXPECT_NE(state.find(" seconds apart from the domain controller's; Kerberos allows 300. Please set the time.\n"),
                  std::string::npos)
            << state;
        const Lines net = ReadFakeArgs("net");
        // The time is asked without an account or password.
        EXPECT_NE(std::find(net.begin(), net.end(), "ads time -S 10.0.0.5 fd= stdin="), net.end());
        EXPECT_TRUE(SyslogContains("clock skew with the domain controller"));
    }
}

// Recorder: a start script that fails after a good join.
TEST_F(JoinTest, FailedServiceStartRestores)
{
    const std::string before = ReadFile(SZF_SMB_CONF);
    WriteFile("/tmp/net.exit.rpc-join", "0");
    // Affects starts alone. The join command and the stop before it succeed.
    WriteFile("/tmp/samba.start.fail", "");
    ASSERT_EQ(Join({.name = "nt4dom"}), -1);
    EXPECT_EQ(State(), "KIVOWinJoin1=Error System.\n");
    EXPECT_EQ(ReadFile(SZF_SMB_CONF), before);
    // The second start belongs to the undo, which tries to bring the old service back. No stop
    // comes between them, since the first start failed.
    EXPECT_EQ(RcLines(), (Lines{"S80samba.sh stop", "S80samba.sh start", "S80samba.sh start"}));
    EXPECT_TRUE(SyslogContains("KivoWinNetwork fail"));
}

// Recorder: the join command failing on demand, to show the service is never touched.
TEST_F(JoinTest, KeepServiceNeverTouchesTheService)
{
    WriteFile("/tmp/net.exit.rpc-join", "0");
    EXPECT_EQ(Join({.keep = 1, .name = "nt4dom"}), 0) << State();
    // Leaves for a workgroup with the same flag, so the way out is covered as well as the way in.
    EXPECT_EQ(Join({.type = 0, .keep = 1, .name = "WorkGroup"}), 0) << State();
    // Without this file the fake net has neither output nor status and exits 1. The failing path
    // has an undo, and that must leave the service alone too.
    RemoveAll("/tmp/net.exit.rpc-join");
    EXPECT_EQ(Join({.keep = 1, .name = "nt4dom"}), -1);
    EXPECT_TRUE(RcLines().empty());
    EXPECT_NE(State().find("join domain fail"), std::string::npos) << State();
}

TEST_F(JoinTest, ForbiddenWorkgroupCharactersChangeNothing)
{
    const std::string before = ReadFile(SZF_SMB_CONF);
    const std::string nss = ReadFile("/etc/nsswitch.conf");
    // One character at a time in the middle of the name, so that an accepted one is reported by
    // itself.
    for (const char c : std::string(";=\"><*+:\\|?,[]/")) {
        ASSERT_EQ(Join({.type = 0, .name = std::string("WORK") + c + "GROUP"}), -1) << c;
        // A forbidden character has its own message for the user. The texts refused in the next
        // test get the general one.
        EXPECT_EQ(State(), "KIVOWinJoin1=Invalid workgroup name.\n") << c;
        EXPECT_EQ(ReadFile(SZF_SMB_CONF), before) << c;
    }
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), nss);
    EXPECT_TRUE(RcLines().empty());
    EXPECT_EQ(WINIIsValidWorkgroup("WORKGROUP"), 0);
    EXPECT_EQ(WINIIsValidWorkgroup(nullptr), -1);
}

TEST_F(JoinTest, UnsafeTextsAreRefusedBeforeAnythingChanges)
{
    const std::string before = ReadFile(SZF_SMB_CONF);
    // One field is wrong in each case. A line break would add lines of its own to smb.conf, and a
    // brace could end a block in krb5.conf. ABCDEFGHIJKLMNOP has 16 letters where a NetBIOS name
    // holds 15, and the domain name without a dot is too long in the same way. A blank after the
    // comma is refused in a controller list.
    const Request cases[] = {
        {.name = "corp.example", .realm = "CORP.EXAMPLE\n\tinclude = /tmp/x"},
        {.name = "corp.example", .realm = "CORP}"},
        {.name = "corp.example", .netbios = "ABCDEFGHIJKLMNOP"},
        {.name = "averyveryverylongdomain"},
        {.name = "corp.example", .dc = "dc1;rm"},
        {.name = "corp.example", .dc = "dc1:44x"},
        {.name = "corp.example", .dc = "dc1, dc2"},
        {.name = "corp.example", .account = "admin\nsecurity=share"},
        {.name = "corp example"},
        {.type = 0, .name = "WORK GROUP"},
        {.type = 0, .name = "WORKGROUP", .dc = "dc1\n[x]"},
    };
    for (const Request& r : cases) {
        // Cleared on each round, since the code from the case before would otherwise satisfy the
        // check below.
        KVLIBCErrSet(0, nullptr, 0);
        ASSERT_EQ(Join(r), -1) << r.name << r.realm << r.dc << r.account;
        EXPECT_EQ(State(), "KIVOWinJoin1=Error System.\n");
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        EXPECT_EQ(ReadFile(SZF_SMB_CONF), before);
    }
    // Not one net command ran, so the texts are checked before any tool is started.
    EXPECT_TRUE(ReadFakeArgs("net").empty());
    EXPECT_TRUE(RcLines().empty());
    // Allowed forms of a controller list.
    EXPECT_EQ(kivo::domain::IsSafeDCList("dc1.corp:445,*,10.0.0.2,"), true);
}

// Recorder: a value that begins with '-' is never a word of net's, kinit's,
// nmblookup's or the time tool's command line, where it would choose an option
// (kinit -c would pick where root writes its credential cache).
TEST_F(JoinTest, ValuesThatReadAsOptionsAreRefused)
{
    // The domain would answer and the join would succeed, so a refusal can come from the value
    // alone.
    AdsDomain();
    const std::string before = ReadFile(SZF_SMB_CONF);
    const Request cases[] = {
        {.name = "-c/tmp/evilcache"},
        {.name = "corp.example", .realm = "-c/tmp/evilcache"},
        {.name = "corp.example", .netbios = "-sfoo"},
        {.name = "corp.example", .dc = "-sfoo"},
        {.name = "corp.example", .dc = "10.0.0.5,-sfoo:445"},
        {.name = "corp.example", .dc = "10.0.0.5", .account = "-c/tmp/evilcache"},
        {.type = 0, .name = "-sfoo"},
    };
    for (const Request& r : cases) {
        SCOPED_TRACE(r.name + " " + r.realm + " " + r.netbios + " " + r.dc + " " + r.account);
        KVLIBCErrSet(0, nullptr, 0);
        ASSERT_EQ(Join(r), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        EXPECT_EQ(ReadFile(SZF_SMB_CONF), before);
    }
    // The values must be stopped before the first tool runs. A tool that rejects the option itself
    // would still leave a record here.
    for (const char* tool : {"net", "kinit", "nmblookup", "kivosyncdctime"})
        EXPECT_TRUE(ReadFakeArgs(tool).empty()) << tool;
    EXPECT_FALSE(FileExists("/tmp/evilcache"));

    // Controllers named by a list the join did not check (an older setting):
    // an item that would read as an option is passed over.
    char sz[64];
    // The list is passed directly, past the checks in KIVOWinJoin1. The first item is skipped and
    // the second one gives CORP.
    ASSERT_EQ(WINIWorkgroup(sz, sizeof sz, "-sfoo,10.0.0.5"), 0);
    EXPECT_STREQ(sz, "CORP");
    EXPECT_EQ(ReadFakeArgs("nmblookup"), (Lines{"-A 10.0.0.5"}));
    // The check looks at the start of an item, so "--x:445" is dropped although it has a port.
    EXPECT_EQ(kivo::domain::Addresses("-S,dc1,--x:445"), (Lines{"dc1"}));
}

TEST_F(JoinTest, LeavingForAWorkgroup)
{
    // Leaving an ADS domain removes the controller and the signing setting. A controller given
    // with the request replaces the old one. The third device is in no domain already, so its
    // realm line is not touched and OLD stays.
    struct Case {
        const char* global;
        const char* dc;
        std::map<std::string, std::string> want;
    } cases[] = {
        {"[global]\n# note = kept\n\tsecurity=ads\n\trealm=CORP.EXAMPLE\n\tworkgroup=CORP\n"
         "\tpassword server=dc1\n\tclient ldap sasl wrapping=sign\n\tserver string=files\n",
         "",
         {{"security", "user"}, {"realm", "*"}, {"workgroup", "WORKGROUP"}, {"server string", "files"}}},
        {"[global]\n# note = kept\n\tsecurity=domain\n\trealm=*\n\tworkgroup=NT4DOM\n\tpassword server=pdc\n",
         "10.0.0.7",
         {{"security", "user"}, {"realm", "*"}, {"workgroup", "WORKGROUP"}, {"password server", "10.0.0.7"}}},
        {"[global]\n# note = kept\n\t; old = setting\n\tsecurity=user\n\trealm=OLD\n\tworkgroup=OTHER\n", "10.0.0.8",
         {{"security", "user"}, {"realm", "OLD"}, {"workgroup", "WORKGROUP"}, {"password server", "10.0.0.8"}}},
    };
    for (const Case& c : cases) {
        WriteFile(SZF_SMB_CONF, std::string(c.global) + kShares);
        WriteFile("/etc/nsswitch.conf", "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\n");
        // The name is stored in upper case: WorkGroup becomes WORKGROUP.
        ASSERT_EQ(Join({.type = 0, .name = "WorkGroup", .dc = c.dc}), 0) << State();
        const Global g = ReadGlobal();
        EXPECT_EQ(g.pairs, c.want) << c.global;
        // The comment at the start of a line survives. The indented one of the third case would
        // turn up in pairs as "; old", so the comparison above shows that it is gone.
        EXPECT_EQ(g.comments, (Lines{"# note = kept"}));
        Testparm(SZF_SMB_CONF);
        // The reverse of the join: winbind is taken out of the three databases again.
        EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "passwd: files\nshadow: files\ngroup: files\n");
    }
}

// Recorder: a writer that changes smb.conf while the join command runs.
TEST_F(JoinTest, ShareChangedDuringAJoinIsKept)
{
    AdsDomain();
    // Port 445 is closed there, so the join fails after its command has run and has to be undone.
    JoinedController("ads:dc_name", "ads:mtime", "127.0.0.1");
    // Another writer adds a share while the join command runs.
    WriteFile("/tmp/net.hook.ads-join", "#!/bin/sh\nprintf '[added]\\n\\tpath=/volume1/added\\n' >> " SZF_SMB_CONF "\n",
              0755);
    const std::string before = ReadFile(SZF_SMB_CONF);
    ASSERT_EQ(Join({.name = "corp.example", .dc = "10.0.0.5"}), -1);
    // Putting back a copy taken before the join would lose the new share. The undo has to restore
    // the settings of [global] and keep what was added meanwhile.
    EXPECT_EQ(ReadFile(SZF_SMB_CONF), before + "[added]\n\tpath=/volume1/added\n");
}

// Recorder: a join command slow enough to be killed at chosen moments.
TEST_F(JoinTest, KilledJoinLeavesWholeFilesAndTheNextJoinWorks)
{
    const std::string before = ReadFile(SZF_SMB_CONF);
    WriteFile("/tmp/net.exit.rpc-join", "0");
    // A complete join first, to learn what the finished file looks like.
    ASSERT_EQ(Join({.name = "nt4dom"}), 0);
    const std::string after = ReadFile(SZF_SMB_CONF);
    WriteFile("/tmp/net.sleep.rpc-join", "0.2");
    // The delays run from before the first step to well after the 0.2 seconds of the join command,
    // so the kill falls at different steps. On a fast machine the late ones may find the join
    // finished, which is allowed.
    for (int delayMs : {0, 20, 100, 250, 400, 800, 1200, 1600}) {
        WriteFile(SZF_SMB_CONF, before);
        const pid_t pid = fork();
        // _exit ends the child without running the exit handlers or flushing the buffers it copied
        // from the test program.
        if (pid == 0)
            _exit(Join({.name = "nt4dom"}) == 0 ? 0 : 1);
        usleep(delayMs * 1000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string now = ReadFile(SZF_SMB_CONF);
        // Either the old file or the new one, but no mixture and no half-written text. That holds
        // if the new file is put in place in one step.
        EXPECT_TRUE(now == before || now == after) << delayMs << "ms:\n" << now;
    }
    RemoveAll("/tmp/net.sleep.rpc-join");
    // Whatever the killed joins left behind must not block this one.
    ASSERT_EQ(Join({.name = "nt4dom"}), 0) << State();
    EXPECT_EQ(ReadFile(SZF_SMB_CONF), after);
}

// Recorder: the order of the background steps, with a stand-in winbindd.
TEST_F(JoinTest, DomainJoinRefreshesTheListsInTheBackground)
{
    WriteFile("/tmp/net.exit.rpc-join", "0");
    // The fake joins its first two arguments with '-', so "setauthuser -U" looks for the key
    // setauthuser--U, with two dashes.
    WriteFile("/tmp/net.exit.setauthuser--U", "0");
    // A copy of sleep under this name gives a running process called winbindd, without the real
    // service.
    MustRun("cp /bin/sleep /tmp/winbindd");
    const pid_t winbindd = fork();
    if (winbindd == 0) {
        // Thirty seconds outlast the test, and end the process by itself should the test stop
        // before the kill below.
        execl("/tmp/winbindd", "winbindd", "30", (char*)nullptr);
        _exit(127);
    }
    ASSERT_EQ(Join({.type = 1, .name = "nt4dom"}), 0) << State();
    // The join's own stop or start is still the last record at this moment. The refresh adds
    // bkptdb later, from another process.
    EXPECT_NE(RcLines().back(), "S80samba.sh bkptdb") << "the call does not wait for the refresh";
    bool done = false;
    // At most 100 rounds of 0.1 seconds, about 10 seconds.
    for (int i = 0; i < 100 && !done; ++i) {
        const Lines rc = RcLines();
        done = !rc.empty() && rc.back() == "S80samba.sh bkptdb";
        if (!done)
            usleep(100000);
    }
    EXPECT_TRUE(done);
    // The list fetches it started end on their own; the next test must not see their tools.
    EXPECT_TRUE(WaitUntil([] { return !FileExists(SZF_DOMAIN_USER_PID) && !FileExists(SZF_DOMAIN_GROUP_PID); }));
    // Ended only after the refresh is done, which needs a winbindd to be running.
    kill(winbindd, SIGKILL);
    waitpid(winbindd, nullptr, 0);
    const Lines net = ReadFakeArgs("net");
    // The account is also stored for later queries, again with the password on standard input.
    EXPECT_NE(std::find(net.begin(), net.end(), std::string("setauthuser -U admin fd=0 stdin=") + kPassword),
              net.end());
    ExpectNoSecretInArgs();
}

TEST_F(JoinTest, StateFileAndJoinedSetting)
{
    // The second call replaces the first one's text: the file holds the latest state and no log of
    // them.
    EXPECT_EQ(KIVOWinState1Set("WINIWorkgroup", "Can't get domain workgroup."), 0);
    EXPECT_EQ(KIVOWinState1Set("KIVOWinJoin1", "start"), 0);
    EXPECT_EQ(State(), "KIVOWinJoin1=start\n");
    // The state is a single line, so a text with a line break is refused and the old state stays.
    EXPECT_EQ(KIVOWinState1Set("KIVOWinJoin1", "two\nlines"), -1);
    EXPECT_EQ(State(), "KIVOWinJoin1=start\n");

    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    EXPECT_EQ(KIVOWinDomainJoinedSet(0), 0);
    EXPECT_NE(ReadFile("/etc/kivoinfo.conf").find("domainjoined=\"no\""), std::string::npos);
    // The group name added below is built from this workgroup: CORP becomes @CORP\Domain Admins.
    WriteFile("/usr/kivo/etc/smb.conf", "[global]\n\tworkgroup=CORP\n\tsecurity=ads\n");
    EXPECT_EQ(KIVOWinDomainJoinedSet(1), 0);
    EXPECT_NE(ReadFile("/etc/kivoinfo.conf").find("domainjoined=\"yes\""), std::string::npos);
    EXPECT_NE(ReadFile("/usr/kivo/etc/smb.conf").find("@CORP\\Domain Admins"), std::string::npos)
        << ReadFile("/usr/kivo/etc/smb.conf");

    // The null is found before a tool is started, as the empty record of net shows.
    EXPECT_EQ(WINISetAuthUser(nullptr, "a", "b"), -1);
    EXPECT_TRUE(SyslogContains("set auth user parameter fail"));
    EXPECT_TRUE(ReadFakeArgs("net").empty());
}

TEST_F(JoinTest, BadRecordsAreRefused)
{
    EXPECT_EQ(KIVOWinJoin1(nullptr), -1);
    // A null record still gets its failure written to the state file, so whoever reads that file
    // is not left with an older result.
    EXPECT_EQ(State(), "KIVOWinJoin1=Error System.\n");
    KIVOWINJOININFO info{};
    // A domain join whose name, account and password pointers are null.
    info.iJoinType = 1;
    EXPECT_EQ(KIVOWinJoin1(&info), -1);
    EXPECT_TRUE(SyslogContains("bad parameters"));
}

}  // namespace
}  // namespace kivo::test
