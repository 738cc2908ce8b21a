// Lines for the syslog daemon from a process that starts before it listens,
// and from one where it does. Each case runs in a fresh program (this one
// again), whose first line has not yet been sent.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

namespace kivo::test {
namespace {

// Run only by RunAlone below.
TEST(SyslogLine, DISABLED_NoDaemonAtTheFirstLine)
{
    // A /dev of its own without the daemon's socket.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
    errno = ENOSPC;
    KIVO_LOG_BARE(LOG_ERR, "syslog line test: before the daemon: %m");
    EXPECT_EQ(errno, ENOSPC);

    // The daemon comes up while the process runs: it is asked again once a
    // second has passed, and the later lines reach it.
    kivo::UniqueFd daemon(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    ASSERT_EQ(bind(daemon.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    usleep(2100 * 1000);  // past the next whole second of the coarse clock
    KIVO_LOG(LOG_ERR, "syslog line test: after the daemon");
    char buf[512];
    const ssize_t n = recv(daemon.get(), buf, sizeof buf - 1, MSG_DONTWAIT);
    ASSERT_GT(n, 0) << "no line reached the daemon";
    buf[n] = '\0';
    EXPECT_NE(std::strstr(buf, "syslog line test: after the daemon"), nullptr) << buf;
    EXPECT_EQ(std::strstr(buf, "before the daemon"), nullptr) << buf;
}

TEST(SyslogLine, DISABLED_DaemonAtTheFirstLine)
{
    errno = ENOSPC;
    KIVO_LOG_BARE(LOG_ERR, "syslog line test: first: %m");
    EXPECT_EQ(errno, ENOSPC);
    KIVO_LOG_FN(LOG_INFO, "syslog line test: second");
}

std::string RunAlone(const std::string& name)
{
    const std::string self = BuildDir() + "/tests/test_core_log";
    if (!FileExists(self))
        return "the build folder is not in the device root";
    std::string out;
    const int rc = Run(self + " --gtest_also_run_disabled_tests --gtest_filter=SyslogLine.DISABLED_" + name +
                           " 2>&1",
                       &out);
    return rc == 0 && out.find("[  PASSED  ] 1 test") != std::string::npos ? "" : out;
}

TEST(SyslogLine, AProcessStartedBeforeTheDaemonDropsItsLinesUntilItListens)
{
    ClearSyslog();
    EXPECT_EQ(RunAlone("NoDaemonAtTheFirstLine"), "");
    EXPECT_FALSE(SyslogContains("syslog line test"));
}

TEST(SyslogLine, WhereTheDaemonListensEveryLineArrivesAsWritten)
{
    ClearSyslog();
    EXPECT_EQ(RunAlone("DaemonAtTheFirstLine"), "");
    EXPECT_TRUE(SyslogContains("syslog line test: first: No space left on device"));
    EXPECT_TRUE(SyslogContains("): syslog line test: second"));
}

}  // namespace
}  // namespace kivo::test
