// The device side of a domain that a test joins for real: Debian's SMB
// client tools at the device's paths, reading the device's smb.conf and
// keeping the machine secret in the device's private folder; Debian's smbd
// and nmbd started by the device's SMB start script, and its winbindd while
// the device is a member;
// the maker's clock and controller tools recorded only. The controllers are
// the programs' own (tests/accounts/domain_ad, tests/accounts/domain_nt4).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "namespace_server.h"

namespace kivo::test {

// The device's host name, and so its NetBIOS name.
constexpr const char* kMemberName = "kivonas";

// A domain controller in namespaces of its own, started by the first test
// that needs it.
class DomainController : public ProgramPeer {
protected:
    // Starts o's script and waits until ready answers: an empty text, or why
    // not with the logs of the controller's folder. The script writes the
    // time its set-up ended (date +%s.%N) to "provisioned" in that folder;
    // both times go to standard error as the figures of a run.
    std::string Launch(const char* szWhat, const NamespaceServer::Options& o, const std::function<bool()>& ready,
                       std::chrono::seconds within, const std::vector<std::string>& logs);
};

// Ends the start script's daemons, the controller and whatever the tests
// left running in the program's network, before the device root goes.
void EndDomain(ProgramPeer& dc);

// The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text);
bool Has(const std::vector<std::string>& lines, const std::string& line);

// The device's own configuration: what a refused join must leave alone.
struct MemberConfig {
    std::string smb, nss, workgroup;
    bool operator==(const MemberConfig&) const = default;
};
MemberConfig MemberConfigNow();

class DomainMemberTest : public ::testing::Test {
protected:
    // A workgroup device at the start of every test, its resolver asking
    // szNameServer; the controller is started by the first test.
    void SetUpMember(ProgramPeer& dc, const std::string& szNameServer);
    void TearDown() override;

    static int JoinAs(int type, const char* name, const char* account, const char* password, const char* dc);
    // What a failed join left to read: its state, its log lines, the join command's output.
    static std::string Why();
    static std::string State();
    static std::map<std::string, std::string> Global();
    // winbindd runs and the controller takes the device's machine secret.
    static bool WinbindAnswers();
    // The arguments the controller test was started with, once it has run.
    static std::string ControllerTestArgs();
    // The device is a running member of the domain it names szIn (its realm
    // or NetBIOS name), ADS or not, and its queries answer from alice's SID
    // as the controller printed it after label: the domain's SID and her
    // name under the domain's.
    static void ExpectDomainQueries(const char* szIn, int bAds, const std::string& domain, const std::string& printed,
                                    const std::string& label);
    // The lists the background fetch of a type 1 join writes name the
    // domain's users alice and bob and its group staff, bare or under the
    // domain's NetBIOS name.
    static bool DomainListsWritten(const std::string& domain);
    // The caches know them as the domain's accounts.
    static void ExpectDomainAccounts(const std::string& domain);

    static constexpr const char* kNoWinbindModule =
        "the board's static build cannot load the winbind name-service module: "
        "the domain's users and groups are not visible to it";
};

}  // namespace kivo::test
