// A join's surroundings: the SMB client tool fakes of domain_fixture.h, the
// NetBIOS lookup, controller test, clock and kinit fakes, a recording Samba
// start script, nsswitch.conf, and a network of the test program's own (its
// loopback only), so that a controller's port 445 is open only when a test
// listens on it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>

#include "domain_fixture.h"
#include "kivo_cxx/raii.h"

namespace kivo::test {

// The device as a member of an ADS domain. JoinTest starts from this text, so a test of a
// workgroup device has to write its own.
constexpr const char* kGlobalAds =
    "[global]\n"
    "\tsecurity=ads\n"
    "\trealm=CORP.EXAMPLE\n"
    "\tworkgroup=CORP\n"
    "\tpassword server=dc1.corp.example\n"
    "\tserver string=files\n"
    "\tidmap config * : range=3000-7999\n";
// Kept apart from [global] so that a test can look for this exact text after a join and see that
// the shares were left as they were.
constexpr const char* kShares =
    "[share1]\n"
    "\tpath=/volume1/share1\n"
    "\tcomment=first\n";

// Every test starts as a member of CORP with fresh fakes and no traces of an earlier join.
class JoinTest : public DomainTest {
protected:
    static void SetUpTestSuite()
    {
        static bool own = false;
        if (!own) {
            ASSERT_EQ(unshare(CLONE_NEWNET), 0);
            ASSERT_EQ(kivo::test::Run("ip link set lo up"), 0);
            own = true;
        }
    }
    void SetUp() override
    {
        // The base goes first: it empties the private directory, which would otherwise remove
        // files written below, and installs the net and wbinfo fakes.
        DomainTest::SetUp();
        for (const char* f : {"/tmp/fake.nmblookup.args", "/tmp/fake.kivodctest.args", "/tmp/fake.kivosyncdctime.args",
                              "/tmp/fake.kinit.args", "/tmp/kinit.err", "/tmp/kinit.failfirst", "/tmp/kinit.exit", "/tmp/rc.record",
                              "/tmp/samba.start.fail", SZF_WIN_STATE, SZF_KRB5_CONF, SZF_SMB_CONF ".bak"})
            RemoveAll(f);
        kivo::test::Run("rm -f /tmp/nmb.*");
        InstallFake(SZF_SMB_NMBLOOKUP, R"SH(echo "$*" >> /tmp/fake.nmblookup.args
[ -f "/tmp/nmb.$2" ] || exit 1
cat "/tmp/nmb.$2")SH");
        // The brackets show where one argument ends and the next begins, which a plain "$*" would
        // hide.
        InstallFake(SZF_DC_TEST, R"SH(printf '[%s]' "$@" >> /tmp/fake.kivodctest.args; echo >> /tmp/fake.kivodctest.args)SH");
        InstallFake(SZF_SYNC_DC_TIME, R"SH(printf '[%s]' "$@" >> /tmp/fake.kivosyncdctime.args; echo >> /tmp/fake.kivosyncdctime.args)SH");
        // /tmp/kinit.failfirst counts down: with 2 in it the first two runs fail and leave 1, then
        // 0, and the third gets through to kinit.exit.
        InstallFake(SZF_KINIT, R"SH(read -r pw
printf '[%s]' "$@" >> /tmp/fake.kinit.args; echo " stdin=$pw" >> /tmp/fake.kinit.args
n=$(cat /tmp/kinit.failfirst 2>/dev/null || echo 0)
if [ "$n" -gt 0 ]; then echo $((n - 1)) > /tmp/kinit.failfirst; echo "kinit: Cannot contact any KDC" >&2; exit 1; fi
[ -f /tmp/kinit.err ] && cat /tmp/kinit.err >&2
[ -f /tmp/kinit.exit ] && exit "$(cat /tmp/kinit.exit)"
exit 0)SH");
        // The run is recorded before the script kills itself, so a failed start still shows in
        // RcLines. Stop is not affected.
        InstallFake(SZF_SAMBA_RC, R"SH(echo "S80samba.sh $*" >> /tmp/rc.record
[ "$1" = start ] && [ -f /tmp/samba.start.fail ] && kill -9 $$
exit 0)SH");
        // Without winbind here, a join has to add it and an undone join has to leave it out.
        WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\ngshadow: files\nhosts: files dns\n");
        WriteFile(SZF_SMB_CONF, std::string(kGlobalAds) + kShares);
        WriteFile(SZF_SMB_WORKGROUP, "Workgroup: CORP\n");
        WriteFile(SZF_DOMAIN_USER, "CORP\\alice\n");
        WriteFile(SZF_DOMAIN_GROUP, "CORP\\staff\n");
    }
    static std::string State() { return ReadFile(SZF_WIN_STATE); }
    static std::vector<std::string> RcLines()
    {
        std::vector<std::string> lines;
        // No record file means the script was not run, which gives an empty list and no error.
        std::istringstream in(FileExists("/tmp/rc.record") ? ReadFile("/tmp/rc.record") : "");
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    // The controller's name in the join tools' notes, fresh.
    static void JoinedController(const char* serverKey, const char* timeKey, const char* dc)
    {
        // Both keys are needed to control the age: a note older than 30 seconds no longer counts.
        KIVOWinDomainInfoSet(serverKey, "%s", dc);
        KIVOWinDomainInfoSet(timeKey, "%lld", static_cast<long long>(time(nullptr)));
    }
    // Lines the detached controller test wrote, waited for (it starts a second late).
    static std::vector<std::string> WaitControllerTest() { return WaitFakeArgs("kivodctest"); }
    static void Testparm(const std::string& path)
    {
        // testparm complains about missing state directories, and its output is read below.
        for (const char* dir : {"/run/samba", "/var/lib/samba", "/var/cache/samba"})
            kivo::test::Run(std::string("mkdir -p ") + dir);
        std::string out;
        EXPECT_EQ(kivo::test::Run("testparm -s --suppress-prompt " + path + " 2>&1", &out), 0) << out;
        // testparm exits 0 on a misspelt setting and just prints a warning, so the text has to be
        // searched too.
        EXPECT_EQ(out.find("Unknown parameter"), std::string::npos) << out;
    }
};

// A listener on 127.0.0.1:port while it lives.
class Listener {
public:
    explicit Listener(int port)
    {
        fd_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        int one = 1;
        setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_.get(), 4) == 0;
    }
    bool ok() const { return ok_; }

private:
    UniqueFd fd_;
    bool ok_ = false;
};

}  // namespace kivo::test
