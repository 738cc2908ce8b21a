// Name resolution and the connection test in a network namespace of this
// test's own: dnsmasq answers on 127.0.0.1 from fixture hosts (no upstream),
// nmbd answers NetBIOS queries for WINBOX on a veth port, and the SMB suite's
// nmblookup stands at the device's path. Connections go to listeners on
// 127.0.0.1, to a port nobody listens on, and to a port whose SYNs are dropped.
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "helper_process.h"
#include "kivo_net.h"
#include "sdk/services/net/internal.h"

using namespace kivo::test;

namespace {

// Shared by the whole suite: set once in SetUpTestSuite and stopped in TearDownTestSuite.
pid_t g_dnsmasq = -1;
pid_t g_nmbd = -1;

// The interface is the address given to eth0 in SetUpTestSuite, and the folders are created there
// before nmbd starts.
const char* kSmbConf = R"([global]
  netbios name = WINBOX
  workgroup = TESTGRP
  interfaces = 192.0.2.1/24
  lock directory = /tmp/nmb/lock
  state directory = /tmp/nmb/state
  cache directory = /tmp/nmb/cache
  pid directory = /tmp/nmb/run
  private dir = /tmp/nmb/private
  ncalrpc dir = /tmp/nmb/ncalrpc
  log file = /tmp/nmb/log.%m
)";

// A TCP listener on loopback whose port the kernel picks, so tests don't collide on a fixed
// number. The kernel completes connections into the backlog without accept, so a test can run the
// connection check first and look at what arrived afterwards, all in one thread.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener()
    {
        // Close-on-exec keeps the programs that the library or a test starts from inheriting the
        // socket and holding the port open.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 8);
        socklen_t len = sizeof a;
        // bind was given port 0, so the number really chosen has to be asked for. It comes in
        // network byte order.
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
    // What the first connection sent before it was closed.
    std::string FirstBytes()
    {
        // Takes the oldest queued connection and blocks while there is none, so call it only after
        // a connection has been made.
        int c = accept(fd, nullptr, nullptr);
        if (c < 0)
            return "no connection";
        std::string got;
        char b[16];
        // Ends the read loop after two seconds if the other side stays open without sending;
        // normally the loop ends when the peer closes.
        timeval tv{2, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        for (ssize_t n; (n = read(c, b, sizeof b)) > 0;)
            got.append(b, static_cast<size_t>(n));
        close(c);
        return got;
    }
};

// The port was just free and nothing listens on it after the return, so a connection to it is
// refused. The number is copied out before the listener closes.
int UnusedPort()
{
    Listener l;
    return l.port;  // closed again when l goes
}

// Calls the library and turns each result into "address/family", where on Linux 2 is IPv4 and 10
// is IPv6. The raw return value goes to count, because it can be larger than the number of entries
// filled in.
std::vector<std::string> Resolve(const char* host, int max, int countAll, int* count)
{
    std::vector<KIVONETADDR> a(static_cast<size_t>(max) + 1);
    // Filled with nonzero bytes so that an address the library left without its terminator is not
    // completed by a zero that happened to be there. The extra element keeps the array non-empty
    // for max 0.
    std::memset(a.data(), 0x5A, sizeof a[0] * a.size());
    *count = KIVONetHostResolve(host, a.data(), max, countAll);
    std::vector<std::string> out;
    // With countAll set the count may exceed max: two addresses with max 1 give count 2, but only
    // one entry may be read.
    for (int i = 0; i < std::min(*count, max); ++i)
        out.push_back(std::string(a[i].szAddr) + "/" + std::to_string(a[i].family));
    return out;
}

}  // namespace

class Resolution : public ::testing::Test {
protected:
    // The order matters: first the namespace, then its interfaces, then dnsmasq and nmbd, which
    // are children and take over the namespace they are started in.
    static void SetUpTestSuite()
    {
        // Moves the test process itself, which needs root. The new namespace starts with nothing
        // but a loopback that is down, hence the commands that follow. Both veth ends are brought
        // up because one end has no carrier while its peer is down.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        ASSERT_EQ(kivo::test::Run("ip link set lo up && ip link add eth0 type veth peer name veth0 && "
                      "ip addr add 192.0.2.1/24 dev eth0 && ip link set eth0 up && ip link set veth0 up"),
                  0);
        // One name with a single IPv4 address and one with an address of each family, which the
        // counting test needs.
        WriteFile("/tmp/dns/hosts",
                  "198.51.100.20 fileserver.test.lan\n"
                  "198.51.100.21 twohomes.test.lan\n2001:db8::21 twohomes.test.lan\n");
        WriteFile("/etc/resolv.conf", "nameserver 127.0.0.1\n");
        // In the foreground dnsmasq stays the child that was started, so its pid can be stopped
        // later. Without upstream servers and without /etc/hosts, an unknown name gets its answer
        // from the fixture alone.
        g_dnsmasq = StartProgram({"/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
                                  "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv",
                                  "--no-hosts", "--addn-hosts=/tmp/dns/hosts", "--user=root",
                                  "--pid-file=/tmp/dns/pid"},
                                 "/tmp/dns/log");
        WriteFile("/etc/samba/smb.conf", kSmbConf);
        kivo::test::Run("mkdir -p /tmp/nmb/lock /tmp/nmb/state /tmp/nmb/cache /tmp/nmb/run /tmp/nmb/private "
            "/tmp/nmb/ncalrpc /usr/kivo/bin /run/samba /var/log/samba && ln -sf /usr/bin/nmblookup /usr/kivo/bin/nmblookup");
        g_nmbd = StartProgram({"/usr/sbin/nmbd", "-F", "--no-process-group", "--debug-stdout", "-d", "1",
                               "-s", "/etc/samba/smb.conf"},
                              "/tmp/nmb/out");
        // nmbd answers once it has registered its names on the port.
        bool ready = false;
        // Up to 60 tries with a quarter second between them, so at least 15 seconds before giving
        // up. The exit status and the name in the output must both be right.
        for (int i = 0; i < 60 && !ready; ++i) {
            std::string out;
            ready = kivo::test::Run("/usr/kivo/bin/nmblookup WINBOX", &out) == 0 &&
                    out.find("WINBOX<00>") != std::string::npos;
            if (!ready)
                usleep(250000);
        }
        ASSERT_TRUE(ready) << "nmbd did not answer:\n" << ReadFile("/tmp/nmb/out");
    }
    static void TearDownTestSuite()
    {
        StopProgram(g_nmbd);
        StopProgram(g_dnsmasq);
    }
};

// DNS is asked first; NetBIOS answers only for a bare name that DNS does not know. If neither
// knows the name, the result is 0 entries, as it is for a null host.
TEST_F(Resolution, NamesFromDnsThenNetbios)
{
    int n = 0;
    EXPECT_EQ(Resolve("fileserver.test.lan", 4, 0, &n), (std::vector<std::string>{"198.51.100.20/2"}));
    EXPECT_EQ(n, 1);
    // A bare name DNS does not know: the NetBIOS answer, as IPv4.
    EXPECT_EQ(Resolve("WINBOX", 4, 0, &n), (std::vector<std::string>{"192.0.2.1/2"}));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Resolve("NOSUCHBOX", 4, 0, &n), std::vector<std::string>{});
    EXPECT_EQ(n, 0);
    EXPECT_EQ(KIVONetHostResolve(nullptr, nullptr, 0, 0), 0);
}

TEST_F(Resolution, DottedUnknownNameRunsNoNetbiosLookup)
{
    // A lookup tool that would answer anything, and says when it was asked.
    kivo::test::Run("mv /usr/kivo/bin/nmblookup /usr/kivo/bin/nmblookup.real");
    InstallFake("/usr/kivo/bin/nmblookup",
                "echo \"$@\" >> /tmp/fake.nmblookup.args\necho \"192.0.2.77 $1<00>\"");
    // Starts at -1 so that the 0 expected below has to come from the call.
    int n = -1;
    EXPECT_TRUE(Resolve("winbox.nowhere.lan", 4, 0, &n).empty());
    EXPECT_EQ(n, 0);
    // No dot, but colons: neither a valid IPv6 address nor a name to ask NetBIOS for.
    EXPECT_TRUE(Resolve("fe80::1x", 4, 0, &n).empty());
    EXPECT_TRUE(ReadFakeArgs("nmblookup").empty());
    // A name that would read as an option never reaches the tool.
    EXPECT_TRUE(Resolve("-B", 4, 0, &n).empty());
    EXPECT_TRUE(ReadFakeArgs("nmblookup").empty());
    EXPECT_EQ(Resolve("OTHERBOX", 4, 0, &n), (std::vector<std::string>{"192.0.2.77/2"}));
    EXPECT_EQ(ReadFakeArgs("nmblookup"), (std::vector<std::string>{"OTHERBOX"}));
    kivo::test::Run("mv /usr/kivo/bin/nmblookup.real /usr/kivo/bin/nmblookup; rm -f /tmp/fake.nmblookup.args");
}

TEST_F(Resolution, CountAllCountsBeyondTheArray)
{
    int n = 0;
    EXPECT_EQ(Resolve("twohomes.test.lan", 1, 1, &n).size(), 1u);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Resolve("twohomes.test.lan", 1, 0, &n).size(), 1u);
    EXPECT_EQ(n, 1);
    // A null array is allowed for counting alone. Without countAll it gives 0, even when max
    // claims room for 4.
    EXPECT_EQ(KIVONetHostResolve("twohomes.test.lan", nullptr, 0, 1), 2);
    EXPECT_EQ(KIVONetHostResolve("twohomes.test.lan", nullptr, 4, 0), 0);
    const auto both = Resolve("twohomes.test.lan", 4, 0, &n);
    EXPECT_EQ(n, 2);
    // Searched for rather than compared by position, since the order of the two families is not
    // fixed here.
    EXPECT_NE(std::find(both.begin(), both.end(), "2001:db8::21/10"), both.end());
}

TEST_F(Resolution, ConnectionAfterWaitSendsOneZeroByte)
{
    Listener l;
    EXPECT_EQ(KIVONetIsConnected("127.0.0.1", l.port, 2), 1);
    // Built with a length because a plain "\0" literal would convert to an empty string. The read
    // ends when the library closes its side.
    EXPECT_EQ(l.FirstBytes(), std::string(1, '\0'));
    EXPECT_EQ(KIVONetIsConnected(nullptr, l.port, 2), 0);
}

TEST_F(Resolution, RefusedAndDroppedPorts)
{
    const int refused = UnusedPort();
    auto t0 = std::chrono::steady_clock::now();
    // A refusal ends the wait at once: with a long limit, even a loaded machine is far below it.
    EXPECT_EQ(KIVONetIsConnected("127.0.0.1", refused, 60), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));

    // A real listener stands behind the blocked port, so the failure comes from the dropped SYNs
    // and not from a refusal.
    Listener l;
    const std::string rule = "INPUT -p tcp --dport " + std::to_string(l.port) + " --syn -j DROP";
    ASSERT_EQ(kivo::test::Run("iptables-nft -A " + rule), 0);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(KIVONetIsConnected("127.0.0.1", l.port, 2), 0);
    const auto waited = std::chrono::steady_clock::now() - t0;
    // The call has to use up its two second limit; 1900 ms leaves a margin for rounding.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(30));
    // Deletes by the same rule text that added it, so the namespace is open again for the tests
    // that follow.
    kivo::test::Run("iptables-nft -D " + rule);
}

// select can only handle descriptors below FD_SETSIZE, which is 1024. The test takes up the low
// numbers so that the sockets made afterwards lie above that, and the connection must still work.
TEST_F(Resolution, DescriptorsAboveTheSelectLimit)
{
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit more = old;
    // Only the soft limit is raised, and not beyond the hard one. The check for 1200 leaves room
    // above the 1100 that are filled.
    more.rlim_cur = std::min<rlim_t>(old.rlim_max, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &more), 0);
    ASSERT_GE(more.rlim_cur, 1200u);
    std::vector<int> filler;
    // dup hands out the lowest free number, so once it reaches 1100 there is no gap left below for
    // a new socket.
    for (int fd; (fd = dup(0)) >= 0 && fd < 1100;)
        filler.push_back(fd);
    Listener l;
    EXPECT_EQ(KIVONetIsConnected("127.0.0.1", l.port, 2), 1);
    EXPECT_EQ(l.FirstBytes(), std::string(1, '\0'));
    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
}

TEST_F(Resolution, ConnectsThroughANetbiosName)
{
    Listener l;
    // WINBOX is 192.0.2.1, an address of this namespace.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    int any = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bind(any, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(any, 4);
    socklen_t len = sizeof a;
    getsockname(any, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(KIVONetIsConnected("WINBOX", ntohs(a.sin_port), 2), 1);
    // The port is the one that just worked, so the 0 comes from the name not resolving.
    EXPECT_EQ(KIVONetIsConnected("NOSUCHBOX", ntohs(a.sin_port), 1), 0);
    close(any);
}

// A line matches when the name is directly followed by "<"; the first word is then taken as the
// address without checking its form, as the lone "WINBOX<00>" shows. Leading blanks and tabs are
// skipped, and a line that does not match leaves the buffer as it was.
TEST(NmbLookupLines, OnlyLinesNamingTheHost)
{
    const struct {
        const char* line;
        bool match;
        const char* addr;
    } cases[] = {
        {"192.0.2.1 WINBOX<00>\n", true, "192.0.2.1"},
        {"  192.0.2.9\tWINBOX<20>\n", true, "192.0.2.9"},
        {"querying WINBOX on 192.0.2.255\n", false, ""},
        {"name_query failed to find name WINBOX\n", false, ""},
        {"192.0.2.1 OTHER<00>\n", false, ""},
        {"WINBOX<00>", true, "WINBOX<00>"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        char addr[46] = "";
        EXPECT_EQ(kivo::net::NmbLookupLineAddress(c.line, "WINBOX", addr, sizeof addr), c.match) << c.line;
        EXPECT_STREQ(addr, c.addr) << c.line;
    }
    // A first word longer than the address field is no address.
    const std::string longWord = std::string(60, '1') + " WINBOX<00>";
    char addr[46] = "";
    EXPECT_FALSE(kivo::net::NmbLookupLineAddress(longWord, "WINBOX", addr, sizeof addr));
}
