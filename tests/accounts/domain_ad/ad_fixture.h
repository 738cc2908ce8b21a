// A real Active Directory domain for the device to join: Debian's Samba
// domain controller, provisioned once per program into a folder of its own
// and run in namespaces of its own, with its users and groups made by
// samba-tool. The device side runs Debian's SMB client tools at the device's
// paths, reads its resolver from the controller, and starts Debian's winbindd
// from its SMB start script.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "namespace_server.h"
#include "section_file.h"
#include "syslog_capture.h"

namespace kivo::test {

constexpr const char* kRealm = "KIVO.TEST";
constexpr const char* kDomain = "KIVO";
constexpr const char* kAdminPassword = "Adm1n-Pass!";
constexpr const char* kAlicePassword = "Al1ce-Pass!";
constexpr const char* kDeviceName = "kivonas";
constexpr const char* kDcDir = "/srv/addc";

// The device's factory [global] section and a share.
constexpr const char* kDeviceSmbConf =
    "[global]\n"
    "\tworkgroup=WORKGROUP\n"
    "\tsecurity=user\n"
    "\tserver string=files\n"
    "\tidmap config * : backend=tdb\n"
    "\tidmap config * : range=100000-199999\n"
    "\twinbind enum users=yes\n"
    "\twinbind enum groups=yes\n"
    "[share1]\n"
    "\tpath=/volume1/share1\n";

// The device's SMB start script: its record as the other scripts keep it,
// and Debian's winbindd while the device is a domain member.
constexpr const char* kSambaRc = R"SH(echo "S80samba.sh $*" >> /tmp/rc.record
stop_winbindd() {
  [ -f /run/samba/winbindd.pid ] || return 0
  pid=$(cat /run/samba/winbindd.pid)
  kill "$pid" 2>/dev/null
  i=0; while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
  rm -f /run/samba/winbindd.pid
}
case "$1" in
  start) grep -Eq '^[[:space:]]*security[[:space:]]*=[[:space:]]*(ads|domain)' /usr/kivo/etc/smb.conf && winbindd -D ;;
  stop) stop_winbindd ;;
esac
exit 0)SH";

// The controller, started at the first test that needs it and ended with the
// program.
class AdController : public ProgramPeer {
public:
    static AdController& Get()
    {
        static AdController dc;
        return dc;
    }
    std::string Address() const { return server_.Address(); }
    // samba-tool against the controller's own database.
    int Tool(const std::string& args, std::string* out = nullptr) const
    {
        return server_.Exec("samba-tool " + args + " -H " + std::string(kDcDir) + "/dc/private/sam.ldb -s " + kDcDir +
                                "/dc/etc/smb.conf",
                            out);
    }
    std::string ComputerList() const
    {
        std::string out;
        Tool("computer list", &out);
        return out;
    }

private:
    std::string Start() override
    {
        if (!EnterOwnNetwork(kDeviceName))
            return "no network namespace of our own";
        // The controller serves its shares as the domain's users, who must
        // reach its folders.
        ::chmod("/", 0755);
        const auto t0 = std::chrono::steady_clock::now();
        const std::string dir = kDcDir;
        const std::string conf = " -H " + dir + "/dc/private/sam.ldb -s " + dir + "/dc/etc/smb.conf";
        NamespaceServer::Options o;
        o.dir = dir;
        o.subnet = 1;
        o.etc["hosts"] = "127.0.0.1 localhost\n10.42.1.2 dc1.kivo.test dc1\n";
        o.ownDirs = {"/run/samba", "/var/log/samba", "/var/lib/samba", "/var/cache/samba"};
        // Nothing outside the namespaces: no forwarder for names the domain does not hold.
        o.script = "set -e\n: > " + dir + "/empty.conf\n"
                   "samba-tool domain provision -s " + dir + "/empty.conf --targetdir=" + dir +
                   "/dc --realm=" + kRealm + " --domain=" + kDomain +
                   " --server-role=dc --dns-backend=SAMBA_INTERNAL --use-rfc2307 --host-name=DC1"
                   " --host-ip=10.42.1.2 --adminpass='" + kAdminPassword +
                   "' --option='interfaces=lo eth0' --option='bind interfaces only=yes'"
                   " --option='dns forwarder=' --option='logging=file' > " + dir + "/provision.log 2>&1\n"
                   "date +%s.%N > " + dir + "/provisioned\n"
                   "samba-tool user create alice '" + kAlicePassword + "' --given-name=Alice" + conf + "\n"
                   "samba-tool user create bob 'B0b-Pass!'" + conf + "\n"
                   "samba-tool group add staff" + conf + "\n"
                   "samba-tool group addmembers staff alice,bob" + conf + "\n"
                   "exec samba -i -s " + dir + "/dc/etc/smb.conf > " + dir + "/samba.log 2>&1\n";
        if (std::string e = server_.Start(o); !e.empty())
            return e;
        // Ready when its DNS names the LDAP server and that answers.
        const bool up = WaitUntil(
            [&] {
                return kivo::test::Run("host -W 1 -t SRV _ldap._tcp.kivo.test 10.42.1.2 >/dev/null 2>&1 && "
                           "net -s /srv/addc/empty.conf ads info -S 10.42.1.2 >/dev/null 2>&1") == 0;
            },
            std::chrono::seconds(240));
        if (!up)
            return "the controller did not answer: " + ReadFile(dir + "/init.log") + ReadFile(dir + "/samba.log");
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "domain controller: provisioned and answering after %.1f s\n", total);
        return {};
    }
};

// The controller ends with the program, before the device root goes.
class AdEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        kivo::test::Run("/usr/kivo/etc/rc.d/S80samba.sh stop >/dev/null 2>&1");
        AdController::Get().Stop();
        EndOwnNetworkProcesses();
    }
};

// A workgroup device at the start of every test: Debian's tools at the
// device's paths, reading the device's smb.conf and keeping the machine
// secret in the device's private folder.
class AdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (LinkedStatically())
            GTEST_SKIP() << kNoWinbindModule;
        const std::string& e = AdController::Get().Up();
        ASSERT_TRUE(e.empty()) << e;
        kivo::test::Run("/usr/kivo/etc/rc.d/S80samba.sh stop >/dev/null 2>&1");
        for (const char* d : {"/run/samba", "/var/lib/samba", "/var/cache/samba", "/var/log/samba", "/etc/samba",
                              "/usr/kivo/bin", "/usr/kivo/sbin"})
            kivo::test::Run(std::string("mkdir -p ") + d);
        RemoveAll(SZD_SMB_PRIVATE);
        kivo::test::Run("mkdir -p " SZD_SMB_PRIVATE);
        kivo::test::Run("rm -rf /var/lib/samba/private /var/lib/samba/*.tdb /var/cache/samba/*.tdb /tmp/krb5cc_0");
        kivo::test::Run("ln -sfn " SZD_SMB_PRIVATE " /var/lib/samba/private");
        kivo::test::Run("ln -sfn " SZF_SMB_CONF " /etc/samba/smb.conf");
        for (const char* t : {"net", "wbinfo", "nmblookup"})
            kivo::test::Run(std::string("ln -sfn /usr/bin/") + t + " /usr/kivo/bin/" + t);
        kivo::test::Run("ln -sfn /usr/bin/kinit " SZF_KINIT);
        InstallFake(SZF_SAMBA_RC, kSambaRc);
        // The maker's clock and controller tools: recorded only.
        InstallFake(SZF_SYNC_DC_TIME, R"SH(echo "$*" >> /tmp/fake.kivosyncdctime.args)SH");
        InstallFake(SZF_DC_TEST, R"SH(echo "$*" >> /tmp/fake.kivodctest.args)SH");
        WriteFile("/etc/hosts", std::string("127.0.0.1 localhost\n127.0.1.1 ") + kDeviceName + "\n");
        WriteFile("/etc/resolv.conf", "nameserver " + AdController::Get().Address() + "\n");
        WriteAccountFiles(DefaultLocalUsers());
        WriteGroupFiles();
        WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\nhosts: files dns\n");
        WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
        WriteFile(SZF_SMB_CONF, kDeviceSmbConf);
        for (const char* f : {"/tmp/rc.record", "/tmp/fake.kivosyncdctime.args", "/tmp/fake.kivodctest.args",
                              SZF_WIN_STATE, SZF_KRB5_CONF, SZF_SMB_CONF ".bak", SZF_DOMAIN_USER_PID,
                              SZF_DOMAIN_GROUP_PID})
            RemoveAll(f);
        kivo::test::Run("rm -f /tmp/.db.user* /tmp/.db.group*");
        KVLIBCErrSet(0, nullptr, 0);
        ClearSyslog();
    }
    void TearDown() override { kivo::test::Run(std::string(SZF_SAMBA_RC) + " stop >/dev/null 2>&1"); }

    static constexpr const char* kNoWinbindModule =
        "the board's static build cannot load the winbind name-service module: "
        "the domain's users and groups are not visible to it";

    static int Join(int type, const char* name, const char* password = kAdminPassword, const char* dc = "10.42.1.2")
    {
        KIVOWINJOININFO info{};
        info.iJoinType = type;
        std::string n = name, account = "administrator", pw = password;
        info.szName = n.data();
        info.szAccount = account.data();
        info.szPassword = pw.data();
        std::strncpy(info.szDCAddress, dc, sizeof info.szDCAddress - 1);
        return KIVOWinJoin1(&info);
    }
    // What a failed join left to read: its state, its log lines, the join command's output.
    static std::string Why()
    {
        std::string s = State();
        for (const std::string& l : SyslogLines())
            s += l + "\n";
        return s + (FileExists(SZF_LAST_JOIN_INFO) ? ReadFile(SZF_LAST_JOIN_INFO) : "");
    }
    static std::string State() { return FileExists(SZF_WIN_STATE) ? ReadFile(SZF_WIN_STATE) : ""; }
    static std::map<std::string, std::string> Global() { return Section(SZF_SMB_CONF, "global"); }
    static bool WinbindAnswers()
    {
        return WaitUntil([] { return kivo::test::Run("wbinfo -p >/dev/null 2>&1") == 0 &&
                                     kivo::test::Run("wbinfo -t >/dev/null 2>&1") == 0; },
                         std::chrono::seconds(60));
    }
};

}  // namespace kivo::test
