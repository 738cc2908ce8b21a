// End to end with Debian's syslog daemon: it reads the forwarded frames on
// "/var/run/syslog" (the zero padding as frame delimiter) and sends them on
// over UDP, all inside a network namespace of the test's own.
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log_test_util.h"

using namespace kivo::test;

namespace {

constexpr const char* kDaemon = "/usr/sbin/rsyslogd";
constexpr const char* kDir = "/tmp/logtest/rsyslog";
constexpr int kPort = 5514;  // free: the namespace is the test's alone

bool LoopbackUp()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    // The flags just read are kept and IFF_UP is added, since SIOCSIFFLAGS sets the whole flag
    // word.
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// One byte carrying a descriptor.
struct FdMessage {
    char byte = 0;
    iovec iov{&byte, 1};
    // Aligned because CMSG_FIRSTHDR hands out the start of this buffer as a cmsghdr.
    alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    // msg points at iov and ctl, and iov at byte, all inside the object; a copy would still point
    // into the original.
    FdMessage(const FdMessage&) = delete;
    FdMessage()
    {
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = ctl;
        msg.msg_controllen = sizeof ctl;
    }
};

// The descriptor travels as SCM_RIGHTS data beside the one payload byte. A failed send is not
// reported here: StartDaemon's child then closes its end, and ReceiveFd sees the end of the
// stream.
void SendFd(int over, int fd)
{
    FdMessage m;
    cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    (void)!sendmsg(over, &m.msg, 0);
}

// Gives the caller a descriptor of its own for the same open socket, or -1 when the peer closed
// without sending or the message holds no descriptor.
int ReceiveFd(int over)
{
    FdMessage m;
    if (recvmsg(over, &m.msg, 0) <= 0)
        return -1;
    cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
    int fd = -1;
    if (c && c->cmsg_type == SCM_RIGHTS)
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    return fd;
}

// The daemon in a new network namespace; its UDP peer socket, bound there
// before the daemon starts, comes back to the test through the pair.
pid_t StartDaemon(const std::string& conf, int& udp)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const std::string pidFile = std::string(kDir) + "/rsyslogd.pid";
    const pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        // Only the child leaves the test's network namespace. The test can still reach
        // "/var/run/syslog", as a socket with a path is found through the file system.
        if (unshare(CLONE_NEWNET) != 0 || !LoopbackUp())
            _exit(120);
        // A socket stays in the namespace it was created in, so the test can read this one from
        // outside.
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            _exit(121);
        SendFd(pair[1], s);
        // Created without SOCK_CLOEXEC, this copy would otherwise survive execl and stay open in
        // the daemon.
        close(s);
        close(pair[1]);
        // "-n" keeps the daemon in the foreground, so the pid from fork remains the one to signal
        // and wait for.
        execl(kDaemon, kDaemon, "-n", "-f", conf.c_str(), "-i", pidFile.c_str(), nullptr);
        _exit(127);
    }
    // Must come before ReceiveFd: with this end still open here, a child that exits early would
    // leave recvmsg waiting for ever.
    close(pair[1]);
    udp = pid > 0 ? ReceiveFd(pair[0]) : -1;
    close(pair[0]);
    return pid;
}

// A successful connect shows that someone listens; the socket's file alone would not.
bool Connectable(const char* path)
{
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path, sizeof a.sun_path - 1);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Datagrams until one holds `want` or the time is up.
std::vector<std::string> ReceiveUntil(int udp, const std::string& want, int ms)
{
    std::vector<std::string> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{udp, POLLIN, 0};
        // Waits in slices of 100 ms, so that the deadline is looked at again while nothing
        // arrives.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = recv(udp, buf, sizeof buf, 0);
        if (n <= 0)
            continue;
        // Built with its length, so a zero byte inside the datagram is kept and the test can look
        // for it.
        got.emplace_back(buf, static_cast<size_t>(n));
        if (got.back().find(want) != std::string::npos)
            break;
    }
    return got;
}

}  // namespace

TEST_F(LogTest, SyslogDaemonFramesTheEventsAndSendsThemOn)
{
    ASSERT_EQ(access(kDaemon, X_OK), 0) << kDaemon << " missing: tools/packages/eventlog.txt installs it";
    const std::string conf = std::string(kDir) + "/rsyslog.conf";
    WriteFile(conf, "global(workDirectory=\"" + std::string(kDir) + "\")\n"
                    "module(load=\"imptcp\")\n"
                    "input(type=\"imptcp\" path=\"/var/run/syslog\" unlink=\"on\" addtlFrameDelimiter=\"0\")\n"
                    "action(type=\"omfwd\" target=\"127.0.0.1\" port=\"" + std::to_string(kPort) +
                    "\" protocol=\"udp\")\n");
    RemoveAll("/var/run/syslog");
    int udp = -1;
    const pid_t pid = StartDaemon(conf, udp);
    ASSERT_GT(pid, 0);
    auto stop = [&] {
        kill(pid, SIGTERM);
        int st = 0;
        waitpid(pid, &st, 0);
        if (udp >= 0)
            close(udp);
    };
    if (udp < 0) {
        stop();
        FAIL() << "no UDP socket from the daemon's namespace";
    }
    if (!WaitUntil([] { return Connectable("/var/run/syslog"); })) {
        stop();
        FAIL() << "the daemon did not open /var/run/syslog";
    }

    WriteFile("/etc/kivosyslog.conf", "server_enable=\"yes\"\n");
    const int r1 = KIVOLogSet1User(KIVO_LOG_CLASS_BACKUP, 2, kBackup, "admin", "daily", nullptr,
                                   nullptr, nullptr);
    const auto first = ReceiveUntil(udp, "Backup daily finished", 30000);
    const int r2 = KIVOLogSet1User(KIVO_LOG_CLASS_CONNECTION, 1, kLogin, "admin", "admin", "10.0.0.7",
                                   nullptr, nullptr);
    const auto second = ReceiveUntil(udp, "User admin logged in from 10.0.0.7", 30000);
    // Stopped before the first ASSERT below, which would leave the function with the daemon still
    // running.
    stop();

    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    // back() needs an element. If the time ran out with other datagrams only, the text checks
    // below fail instead.
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The daemon keeps the priority; each frame ends at its zero padding.
    EXPECT_EQ(first.back().substr(0, 4), "<12>");
    EXPECT_NE(first.back().find("Backup Backup daily finished"), std::string::npos) << first.back();
    EXPECT_EQ(first.back().find('\0'), std::string::npos);
    // The number is facility times 8 plus severity: 14 = 1 x 8 + 6 (info) for level 1, and 12
    // above = 1 x 8 + 4 (warning) for level 2.
    EXPECT_EQ(second.back().substr(0, 4), "<14>");
    EXPECT_NE(second.back().find("Connection User admin logged in from 10.0.0.7"), std::string::npos)
        << second.back();
}
