/*
 * Makes the device a member of a domain whose controller runs in a network of the test program's
 * own, and checks the library's answers against that controller. SetUpMember first brings the
 * controller up, then puts the device back to a plain workgroup configuration, with Samba's tools
 * linked at the device's paths and scripts for the rest; JoinAs then joins through the library.
 * The account checks need winbindd, which the start script runs only once smb.conf names a domain
 * security mode. Tests share one device root, so each set-up clears what the last one left.
 * EndDomain stops the daemons before the controller and the network's remaining processes.
 */
#include "domain_member.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"
#include "sdk/accounts/domain/internal.h"
#include "section_file.h"

namespace kivo::test {

namespace {

// The device's factory [global] section and a share. Its guest is the
// device's own "guest" account: smbd does not start without one.
constexpr const char* kDeviceSmbConf =
    "[global]\n"
    "\tworkgroup=WORKGROUP\n"
    "\tsecurity=user\n"
    "\tserver string=files\n"
    "\tguest account=guest\n"
    "\tidmap config * : backend=tdb\n"
    "\tidmap config * : range=100000-199999\n"
    "\twinbind enum users=yes\n"
    "\twinbind enum groups=yes\n"
    "[share1]\n"
    "\tpath=/volume1/share1\n";

// The device's SMB start script: its record as the other scripts keep it;
// Debian's smbd and nmbd serving the shares, and its winbindd while the
// device is a domain member. Each daemon leads a process group of its own,
// so a stop ends its children with it.
constexpr const char* kSambaRc = R"SH(echo "S80samba.sh $*" >> /tmp/rc.record
stop_daemon() {
  [ -f /run/samba/$1.pid ] || return 0
  pid=$(cat /run/samba/$1.pid)
  kill -TERM -"$pid" 2>/dev/null || kill "$pid" 2>/dev/null
  i=0; while kill -0 -"$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
  rm -f /run/samba/$1.pid
}
case "$1" in
  start)
    nmbd -D -l /var/log/samba
    smbd -D -l /var/log/samba
    grep -Eq '^[[:space:]]*security[[:space:]]*=[[:space:]]*(ads|domain)' /usr/kivo/etc/smb.conf && winbindd -D -l /var/log/samba ;;
  stop) for d in winbindd smbd nmbd; do stop_daemon $d; done ;;
esac
exit 0)SH";

// Must stay the path WaitFakeArgs builds from "kivodctest", because ControllerTestArgs reads the
// records through it.
constexpr const char* kDcTestArgs = "/tmp/fake.kivodctest.args";

}  // namespace

std::string DomainController::Launch(const char* szWhat, const NamespaceServer::Options& o,
                                     const std::function<bool()>& ready, std::chrono::seconds within,
                                     const std::vector<std::string>& logs)
{
    if (!EnterOwnNetwork(kMemberName))
        return "no network namespace of our own";
    // A controller serves its shares (netlogon, sysvol, IPC's /tmp) as the
    // domain's accounts, who must pass the root to reach them.
    ::chmod("/", 0755);
    const auto t0 = std::chrono::steady_clock::now();
    // The script's mark holds seconds since the epoch, so it can be set only against the system
    // clock; the steady clock measures the total wait.
    const double wall0 =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (std::string e = server_.Start(o); !e.empty())
        return e;
    if (!server_.WaitReady(ready, within)) {
        // The error text carries the logs themselves, and a log that was never written adds
        // nothing.
        std::string why = std::string(szWhat) + " did not answer: " + ReadFile(o.dir + "/init.log");
        for (const std::string& l : logs)
            why += FileExists(o.dir + "/" + l) ? ReadFile(o.dir + "/" + l) : "";
        return why;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string mark = o.dir + "/provisioned";
    // With wall0 at 1000.0 and a mark of "1012.5" the set-up took 12.5 s; -1 means the script left
    // no mark.
    const double set = FileExists(mark) ? std::strtod(ReadFile(mark).c_str(), nullptr) - wall0 : -1;
    std::fprintf(stderr, "%s: set up after %.1f s, answering after %.1f s\n", szWhat, set, total);
    return {};
}

void EndDomain(ProgramPeer& dc)
{
    kivo::test::Run(std::string(SZF_SAMBA_RC) + " stop >/dev/null 2>&1");
    dc.Stop();
    EndOwnNetworkProcesses();
}

std::vector<std::string> Lines(const std::string& text)
{
    // A last line without an end is kept, and empty text gives no lines.
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

MemberConfig MemberConfigNow()
{
    // "(none)" sets a missing workgroup file apart from an empty one, so a join that creates the
    // file shows up in the comparison.
    return {ReadFile(SZF_SMB_CONF), ReadFile("/etc/nsswitch.conf"),
            FileExists(SZF_SMB_WORKGROUP) ? ReadFile(SZF_SMB_WORKGROUP) : "(none)"};
}

void DomainMemberTest::SetUpMember(ProgramPeer& dc, const std::string& szNameServer)
{
    // The skip, like each ASSERT below, returns from this function at once and leaves the rest of
    // the set-up undone.
    if (LinkedStatically())
        GTEST_SKIP() << kNoWinbindModule;
    const std::string& e = dc.Up();
    ASSERT_TRUE(e.empty()) << e;
    // Daemons of an earlier test must be down before their databases and private folder are
    // removed below. The namespace is spelled out because in a fixture the bare name finds
    // testing::Test's own Run.
    kivo::test::Run(std::string(SZF_SAMBA_RC) + " stop >/dev/null 2>&1");
    for (const char* d : {"/run/samba", "/var/lib/samba", "/var/cache/samba", "/var/log/samba", "/etc/samba",
                          "/usr/kivo/bin", "/usr/kivo/sbin"})
        kivo::test::Run(std::string("mkdir -p ") + d);
    // The private folder starts empty, so no machine secret from an earlier join is left to be
    // used again.
    RemoveAll(SZD_SMB_PRIVATE);
    kivo::test::Run("mkdir -p " SZD_SMB_PRIVATE);
    // Clears Samba's databases and root's Kerberos ticket cache. The private path has to go before
    // the next step: if it were a real folder, ln would put the link inside it instead of
    // replacing it.
    kivo::test::Run("rm -rf /var/lib/samba/private /var/lib/samba/*.tdb /var/cache/samba/*.tdb /tmp/krb5cc_0");
    kivo::test::Run("ln -sfn " SZD_SMB_PRIVATE " /var/lib/samba/private");
    // Debian's tools read /etc/samba/smb.conf by default; the link leads them to the device's own
    // file, so both sides see one configuration.
    kivo::test::Run("ln -sfn " SZF_SMB_CONF " /etc/samba/smb.conf");
    for (const char* t : {"net", "wbinfo", "nmblookup"})
        kivo::test::Run(std::string("ln -sfn /usr/bin/") + t + " /usr/kivo/bin/" + t);
    kivo::test::Run("ln -sfn /usr/bin/kinit " SZF_KINIT);
    InstallFake(SZF_SAMBA_RC, kSambaRc);
    InstallFake(SZF_SYNC_DC_TIME, R"SH(echo "$*" >> /tmp/fake.kivosyncdctime.args)SH");
    // One argument a line: the NetBIOS name and the realm.
    InstallFake(SZF_DC_TEST, std::string("printf '[%s]' \"$@\" >> ") + kDcTestArgs + "; echo >> " + kDcTestArgs);
    WriteFile("/etc/hosts", std::string("127.0.0.1 localhost\n127.0.1.1 ") + kMemberName + "\n");
    WriteFile("/etc/resolv.conf", "nameserver " + szNameServer + "\n");
    WriteAccountFiles(DefaultLocalUsers());
    WriteGroupFiles();
    // Without winbind for passwd and group, the C library cannot see domain accounts at the start
    // of a test.
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\nhosts: files dns\n");
    WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
    WriteFile(SZF_SMB_CONF, kDeviceSmbConf);
    // The helpers below read some of these files and take a missing one for "nothing happened", so
    // a leftover would pass for this test's result.
    for (const char* f : {"/tmp/rc.record", "/tmp/fake.kivosyncdctime.args", kDcTestArgs, SZF_WIN_STATE,
                          SZF_KRB5_CONF, SZF_SMB_CONF ".bak", SZF_DOMAIN_USER_PID, SZF_DOMAIN_GROUP_PID})
        RemoveAll(f);
    kivo::test::Run("rm -f /tmp/.db.user* /tmp/.db.group*");
    // Done last, so that no error or log line of the set-up itself turns up in what the test reads
    // afterwards, such as Why's text.
    KVLIBCErrSet(0, nullptr, 0);
    ClearSyslog();
}

void DomainMemberTest::TearDown()
{
    // Only the device's daemons stop here; the controller stays up for the next test until
    // EndDomain. After a skipped set-up the script may not exist, and the shell's complaint is
    // discarded.
    kivo::test::Run(std::string(SZF_SAMBA_RC) + " stop >/dev/null 2>&1");
}

int DomainMemberTest::JoinAs(int type, const char* name, const char* account, const char* password, const char* dc)
{
    KIVOWINJOININFO info{};
    info.iJoinType = type;
    // The structure takes pointers to writable text, so these copies are made and must live until
    // the join returns.
    std::string n = name, a = account, pw = password;
    info.szName = n.data();
    info.szAccount = a.data();
    info.szPassword = pw.data();
    // The structure starts zeroed and the copy stops one byte short, so the address is always
    // terminated; a longer one is cut.
    std::strncpy(info.szDCAddress, dc, sizeof info.szDCAddress - 1);
    return KIVOWinJoin1(&info);
}

std::string DomainMemberTest::Why()
{
    std::string s = State();
    for (const std::string& l : SyslogLines())
        s += l + "\n";
    return s + (FileExists(SZF_LAST_JOIN_INFO) ? ReadFile(SZF_LAST_JOIN_INFO) : "");
}

std::string DomainMemberTest::State()
{
    return FileExists(SZF_WIN_STATE) ? ReadFile(SZF_WIN_STATE) : "";
}

std::map<std::string, std::string> DomainMemberTest::Global()
{
    return Section(SZF_SMB_CONF, "global");
}

bool DomainMemberTest::WinbindAnswers()
{
    // Both must succeed in the same round: winbindd can answer the ping while the check of the
    // machine secret still fails.
    return WaitUntil([] { return kivo::test::Run("wbinfo -p >/dev/null 2>&1") == 0 && kivo::test::Run("wbinfo -t >/dev/null 2>&1") == 0; },
                     std::chrono::seconds(60));
}

std::string DomainMemberTest::ControllerTestArgs()
{
    // The controller test is detached: it may still be starting.
    const std::vector<std::string> runs = WaitFakeArgs("kivodctest");
    if (runs.empty())
        return "(not run)";
    // Runs are joined by line ends, so if two starts are already recorded the text has two lines
    // and differs from what one start gives.
    std::string all;
    for (const std::string& r : runs)
        all += (all.empty() ? "" : "\n") + r;
    return all;
}

void DomainMemberTest::ExpectDomainQueries(const char* szIn, int bAds, const std::string& domain,
                                           const std::string& printed, const std::string& label)
{
    char sz[256] = "";
    int bDomain = 0, bRun = 0;
    ASSERT_EQ(WINIQuery1(sz, sizeof sz, &bDomain, &bRun), 0);
    EXPECT_STREQ(sz, szIn);
    EXPECT_EQ(bDomain, 1);
    EXPECT_EQ(bRun, 1);
    EXPECT_EQ(KIVOWinIIsSecurityADS(), bAds);

    const size_t at = printed.find(label);
    ASSERT_NE(at, std::string::npos) << printed;
    // The search starts at the label, so SIDs printed before it, for other accounts, are passed
    // over.
    const size_t from = printed.find("S-1-", at);
    ASSERT_NE(from, std::string::npos) << printed;
    // Takes the text up to the line end, or the rest of the output when no line end follows.
    const std::string aliceSid = printed.substr(from, printed.find('\n', from) - from);
    char szSid[128] = "";
    // Success is 1 for this call, where the queries around it give 0.
    ASSERT_EQ(KIVOWinDomSidGet(szSid, sizeof szSid), 1) << std::hex << KVLIBCErrGet();
    // An account's SID is the domain's SID plus a last number of its own: S-1-5-21-1-2-3-1103
    // belongs to domain S-1-5-21-1-2-3.
    EXPECT_EQ(szSid, aliceSid.substr(0, aliceSid.rfind('-')));
    char szName[128] = "";
    ASSERT_EQ(KIVODomainNameGetBySid(aliceSid.c_str(), szName, sizeof szName), 0);
    EXPECT_EQ(szName, domain + "\\alice");
}

bool DomainMemberTest::DomainListsWritten(const std::string& domain)
{
    // Compares whole lines and takes a missing file for an empty list, so the question can be
    // asked again while the lists are still being written.
    const auto listed = [&](const char* file, const char* name) {
        const auto lines = Lines(FileExists(file) ? ReadFile(file) : "");
        return Has(lines, name) || Has(lines, domain + "\\" + name);
    };
    return listed(SZF_DOMAIN_USER, "alice") && listed(SZF_DOMAIN_USER, "bob") && listed(SZF_DOMAIN_GROUP, "staff");
}

void DomainMemberTest::ExpectDomainAccounts(const std::string& domain)
{
    ASSERT_TRUE(WinbindAnswers());
    PKIVOUSER pUser = nullptr;
    ASSERT_EQ(KIVOUserGet((domain + "\\alice").c_str(), &pUser), 0) << std::hex << KVLIBCErrGet();
    EXPECT_EQ(pUser->szName, domain + "\\alice");
    // 100000 is the low end of the idmap range in kDeviceSmbConf; a smaller uid would not come
    // from that mapping.
    EXPECT_GE(pUser->uid, 100000);
    KIVOUserFree(pUser);
    PKIVOGROUP pGroup = nullptr;
    ASSERT_EQ(KIVOGroupGet((domain + "\\staff").c_str(), &pGroup), 0) << std::hex << KVLIBCErrGet();
    KIVOGroupFree(pGroup);

    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    // Only a negative result is a failure here; the names below are what is checked, not how many
    // there are.
    EXPECT_GE(KIVOUserEnum(&pList, KIVO_USER_DOMAIN), 0) << std::hex << KVLIBCErrGet();
    // The names are copied into strings, so the list can be freed before they are checked.
    const std::vector<std::string> names = Items(pList);
    KVLIBCSzListFree(pList);
    EXPECT_TRUE(Has(names, domain + "\\alice")) << ::testing::PrintToString(names);
    EXPECT_TRUE(Has(names, domain + "\\bob")) << ::testing::PrintToString(names);
}

}  // namespace kivo::test
