// The writer the system calls: the record's user from USERNAME or from the
// account of the effective uid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <functional>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_log.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

constexpr const char* kSysLog = "/var/log/kivosys.log";

// Runs fn with the effective uid set to uid but the root's capabilities kept,
// so that it can still read the device root (a folder of root's alone) and
// only the lookup by effective uid changes.
int AsEuid(uid_t uid, const std::function<int()>& fn)
{
    const int bits = prctl(PR_GET_SECUREBITS);
    if (bits < 0 || prctl(PR_SET_SECUREBITS, bits | SECBIT_NO_SETUID_FIXUP) != 0)
        return -100;
    int r = -101;
    if (seteuid(uid) == 0) {
        r = fn();
        if (seteuid(0) != 0)
            r = -102;
    }
    prctl(PR_SET_SECUREBITS, bits);
    return r;
}

class LogSet1Test : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        for (const char* p : {kSysLog, "/etc/kivolog.conf", "/etc/kivosyslog.conf"})
            RemoveAll(p);
        WriteFile("/usr/kivo/kivosdk/texts/enu/events",
                  "[11000000]\n11000001=Info\n[11100000]\n11100002=Backup @1 finished\n");
        unsetenv("USERNAME");
    }
    void TearDown() override { unsetenv("USERNAME"); }
    // The user column of the log's only line.
    static std::string LoggedUser()
    {
        const std::string out = "/tmp/logset1.export";
        if (KIVOLogExport(KIVO_LOG_CLASS_SYSTEM, out.c_str(), "enu") != 0)
            return "<no export>";
        const std::string line = ReadFile(out);
        size_t at = 0;
        for (int field = 0; field < 4 && at != std::string::npos; ++field)
            at = line.find('\t', at) + 1;
        return at == 0 ? "<no line>" : line.substr(at, line.find('\t', at) - at);
    }
};

TEST_F(LogSet1Test, UserComesFromTheEnvironmentOrTheEffectiveUid)
{
    struct Case {
        const char* username;  // nullptr: not set
        uid_t euid;
        const char* user;
    };
    const Case cases[] = {
        {"operator", 0, "operator"},
        {"root", 0, "SYSTEM"},
        {"", 0, ""},
        {"Bob", 1026, "Bob"},  // the environment wins over the account
        {nullptr, 0, "SYSTEM"},
        {nullptr, 1026, "alice"},
        {nullptr, 1027, "Bob"},
        {nullptr, 4000, ""},  // no such user
    };
    for (const Case& c : cases) {
        if (c.username)
            setenv("USERNAME", c.username, 1);
        else
            unsetenv("USERNAME");
        std::string user;
        ASSERT_EQ(AsEuid(c.euid, [&] {
                      user = KIVOLogUserName();
                      return 0;
                  }),
                  0);
        EXPECT_EQ(user, c.user) << (c.username ? c.username : "unset") << " euid " << c.euid;
    }
}

TEST_F(LogSet1Test, RecordCarriesTheNamedUser)
{
    ASSERT_EQ(KIVOLogSet1(KIVO_LOG_CLASS_SYSTEM, 1, 0x11100002, "daily", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(LoggedUser(), "SYSTEM");

    // A program running as alice.
    RemoveAll(kSysLog);
    EXPECT_EQ(AsEuid(1026, [] {
                  return KIVOLogSet1(KIVO_LOG_CLASS_SYSTEM, 1, 0x11100002, "hers", nullptr, nullptr,
                                     nullptr);
              }),
              0)
        << std::hex << KVLIBCErrGet();
    EXPECT_EQ(LoggedUser(), "alice");

    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVOLogSet1(KIVO_LOG_CLASS_CURRENT_CONN, 1, 0x11100002, "x", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
}  // namespace kivo::test
