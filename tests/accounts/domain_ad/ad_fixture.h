// A real Active Directory domain for the device to join: Debian's Samba
// domain controller, provisioned once per program into a folder of its own
// and run in namespaces of its own, with its users and groups made by
// samba-tool. The device reads its resolver from the controller.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "devroot.h"
#include "domain_member.h"
#include "namespace_server.h"

namespace kivo::test {

constexpr const char* kRealm = "KIVO.TEST";
constexpr const char* kDomain = "KIVO";
constexpr const char* kAdminPassword = "Adm1n-Pass!";
constexpr const char* kAlicePassword = "Al1ce-Pass!";
constexpr const char* kDcDir = "/srv/addc";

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
        // Ready when its DNS names the LDAP server and that answers.
        return Launch(
            "AD domain controller", o,
            [] {
                return kivo::test::Run("host -W 1 -t SRV _ldap._tcp.kivo.test 10.42.1.2 >/dev/null 2>&1 && "
                                       "net -s /srv/addc/empty.conf ads info -S 10.42.1.2 >/dev/null 2>&1") == 0;
            },
            std::chrono::seconds(240), {"provision.log", "samba.log"});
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
