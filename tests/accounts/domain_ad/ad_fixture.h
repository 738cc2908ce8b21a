// A real Active Directory domain for the device to join: Debian's Samba
// domain controller, provisioned once per program into a folder of its own
// and run in namespaces of its own, with its users and groups made by
// samba-tool. The device reads its resolver from the controller.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "devroot.h"
#include "domain_member.h"
#include "namespace_server.h"

namespace kivo::test {

constexpr const char* kRealm = "KIVO.TEST";
constexpr const char* kDomain = "KIVO";
constexpr const char* kAdminPassword = "Adm1n-Pass!";
constexpr const char* kAlicePassword = "Al1ce-Pass!";
constexpr const char* kDcDir = "/srv/addc";

// Accounts as a real domain holds them, beside alice, bob and staff: many,
// some with letters beyond ASCII, blanks or a '$' inside (only a trailing
// '$' marks a machine), and the controller's own mixed-case spelling.
constexpr int kManyUsers = 1500;
constexpr int kManyGroups = 300;
const std::vector<std::string> kOddUsers = {"Zo\u00eb \u00c5str\u00f6m", "pay$roll", "\u00dcnal \u00c7elik", "Mary Ann Lee"};
const std::vector<std::string> kOddGroups = {"\u00c9quipe Ventes", "ops$team"};
inline std::string ManyUser(int i)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "User%04d", i);
    return sz;
}
inline std::string ManyGroup(int i)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "Team%03d", i);
    return sz;
}

// Adds them in one transaction of the controller's database before it
// starts: samba-tool would take a process and a password hash per account.
constexpr const char* kPopulate = R"PY(import sys
from samba.auth import system_session
from samba.param import LoadParm
from samba.samdb import SamDB
lp = LoadParm()
lp.load(sys.argv[2])
db = SamDB(url=sys.argv[1], session_info=system_session(), lp=lp)
base = str(db.domain_dn())
users = [l for l in open(sys.argv[3], encoding="utf-8").read().split("\n") if l]
groups = [l for l in open(sys.argv[4], encoding="utf-8").read().split("\n") if l]
db.transaction_start()
for n in users:
    db.add({"dn": "CN=%s,CN=Users,%s" % (n, base), "objectClass": "user", "sAMAccountName": n})
for n in groups:
    db.add({"dn": "CN=%s,CN=Users,%s" % (n, base), "objectClass": "group", "sAMAccountName": n})
db.transaction_commit()
)PY";

// The controller, started at the first test that needs it and ended with the
// program.
class AdController : public DomainController {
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
    // Starts samba again with its clock shifted by offset (faketime's form,
    // "+600s"), or on the machine's clock for an empty one; an empty text
    // once it answers, else why not.
    std::string SetClock(const std::string& offset)
    {
        const std::string clock = std::string(kDcDir) + "/clock";
        if ((FileExists(clock) ? ReadFile(clock) : "") == offset)
            return {};
        WriteFile(clock, offset);
        std::string out;
        if (server_.Exec("p=$(cat /run/samba/samba.pid) && kill $p && "
                         "i=0; while kill -0 $p 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; "
                         "! kill -0 $p 2>/dev/null",
                         &out) != 0)
            return "samba did not end: " + out;
        // The loop of the controller's script starts the new one.
        if (!WaitUntil(Answers, std::chrono::seconds(180)))
            return "samba did not answer again: " + ReadFile(std::string(kDcDir) + "/samba.log");
        return {};
    }

private:
    std::string Start() override
    {
        const std::string dir = kDcDir;
        const std::string conf = " -H " + dir + "/dc/private/sam.ldb -s " + dir + "/dc/etc/smb.conf";
        NamespaceServer::Options o;
        o.dir = dir;
        o.subnet = 1;
        o.etc["hosts"] = "127.0.0.1 localhost\n10.42.1.2 dc1.kivo.test dc1\n";
        o.ownDirs = {"/run/samba", "/var/log/samba", "/var/lib/samba", "/var/cache/samba"};
        const std::string populate = "/usr/bin/python3 /etc/kivo/populate.py " + dir + "/dc/private/sam.ldb " + dir +
                                     "/dc/etc/smb.conf /etc/kivo/users /etc/kivo/groups >> " + dir +
                                     "/provision.log 2>&1\n";
        o.etc["kivo/populate.py"] = kPopulate;
        std::string users, groups;
        for (const std::string& n : kOddUsers)
            users += n + "\n";
        for (int i = 0; i < kManyUsers; ++i)
            users += ManyUser(i) + "\n";
        for (const std::string& n : kOddGroups)
            groups += n + "\n";
        for (int i = 0; i < kManyGroups; ++i)
            groups += ManyGroup(i) + "\n";
        o.etc["kivo/users"] = users;
        o.etc["kivo/groups"] = groups;
        // Nothing outside the namespaces: no forwarder for names the domain does not hold.
        o.script = "set -e\n: > " + dir + "/empty.conf\n"
                   "samba-tool domain provision -s " + dir + "/empty.conf --targetdir=" + dir +
                   "/dc --realm=" + kRealm + " --domain=" + kDomain +
                   " --server-role=dc --dns-backend=SAMBA_INTERNAL --use-rfc2307 --host-name=DC1"
                   " --host-ip=10.42.1.2 --adminpass='" + kAdminPassword +
                   "' --option='interfaces=lo eth0' --option='bind interfaces only=yes'"
                   " --option='dns forwarder=' --option='logging=file' > " + dir + "/provision.log 2>&1\n"
                   "samba-tool user create alice '" + kAlicePassword + "' --given-name=Alice" + conf + "\n"
                   "samba-tool user create bob 'B0b-Pass!'" + conf + "\n"
                   "samba-tool group add staff" + conf + "\n"
                   "samba-tool group addmembers staff alice,bob" + conf + "\n" + populate +
                   "date +%s.%N > " + dir + "/provisioned\n"
                   // The shell stays the namespace's first process, so samba can
                   // be ended and started again on a clock the "clock" file shifts.
                   // Its database modules are bound first to their own libraries,
                   // past the preloaded clock, unless told otherwise.
                   "set +e\n: > " + dir + "/samba.log\n"
                   "while :; do\n"
                   "  if [ -s " + dir + "/clock ]; then FAKETIME=\"$(cat " + dir + "/clock)\" FAKETIME_DONT_RESET=1 "
                   "LDB_MODULES_DISABLE_DEEPBIND=1 "
                   "LD_PRELOAD=\"$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)\" samba -i -s " +
                   dir + "/dc/etc/smb.conf >> " + dir + "/samba.log 2>&1\n"
                   "  else samba -i -s " + dir + "/dc/etc/smb.conf >> " + dir + "/samba.log 2>&1; fi\n"
                   "  sleep 1\n"
                   "done\n";
        // Ready when its DNS names the LDAP server, that answers, and its name
        // service gives the domain's group name (the join asks it for the
        // workgroup; nmbd starts later than the rest). Setting up the domain and
        // its 1,800 accounts takes minutes on a busy machine.
        return Launch("AD domain controller", o, Answers, std::chrono::seconds(900), {"provision.log", "samba.log"});
    }

    static bool Answers()
    {
        // The controller answers its ping before its directory does, and net
        // still ends with 0 when it could not read the directory's clock.
        std::string info;
        return kivo::test::Run("host -W 1 -t SRV _ldap._tcp.kivo.test 10.42.1.2 >/dev/null 2>&1") == 0 &&
               kivo::test::Run("net -s /srv/addc/empty.conf ads info -S 10.42.1.2 2>&1", &info) == 0 &&
               info.find("Failed to get server's current time") == std::string::npos &&
               kivo::test::Run("nmblookup -s /srv/addc/empty.conf -A 10.42.1.2 2>/dev/null | "
                               "grep -q '<1c> - <GROUP>'") == 0;
    }
};

// The controller ends with the program, before the device root goes.
class AdEnvironment : public ::testing::Environment {
public:
    void TearDown() override { EndDomain(AdController::Get()); }
};

// A workgroup device at the start of every test.
class AdTest : public DomainMemberTest {
protected:
    void SetUp() override { SetUpMember(AdController::Get(), AdController::Get().Address()); }

    static int Join(int type, const char* name, const char* password = kAdminPassword, const char* dc = "10.42.1.2")
    {
        return JoinAs(type, name, "administrator", password, dc);
    }
};

}  // namespace kivo::test
