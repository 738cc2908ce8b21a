// The resolver file: replaced whole by one of its sources, chosen by the DNS
// mode and by which network client runs. Daemons are stand-ins carrying their
// names, the relay daemon's start script a fake; /usr/bin/diff is the real one.
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "helper_process.h"
#include "kivo_net.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::test;

namespace {

// This has a space after the keyword where KIVONetDnsSet writes a tab. Finding this exact text
// later means the live file was not replaced.
const char* kLive = "nameserver 192.0.2.1\n";

std::string Mode()
{
    char v[16] = {};
    return KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", "dns_mode", v, sizeof v, 0) > 0 ? v : "<none>";
}


}  // namespace

class Dns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The immutable flag would make the WriteFile below fail if an interrupted run had left it
        // set. Errors are dropped because the file may not exist yet.
        kivo::test::Run("chattr -i /etc/resolv.conf 2>/dev/null");
        // The possible sources and the pid files all go, so each test starts with only those it
        // lays itself.
        for (const char* f : {"/etc/resolv.conf.static", "/etc/resolv.conf.update", "/etc/ppp",
                              "/etc/dhcpc", "/var/run/ddnsd.pid", "/var/run/heartbeatd.pid"})
            RemoveAll(f);
        WriteFile("/etc/resolv.conf", kLive);
        WriteFile("/etc/kivoinfo.conf", "dns_mode=\"auto\"\n");
        RemoveAll("/tmp/fake.relay.args");
        // The fake appends one line for each call, so the number of recorded entries is also the
        // number of reloads.
        InstallFake("/usr/kivo/etc/rc.d/S13kivorelayd.sh", "echo \"$@\" >> /tmp/fake.relay.args");
        ClearSyslog();
    }
    // TearDown also runs after a failed ASSERT, so the flag set by the failed copy test does not
    // outlive it.
    void TearDown() override { kivo::test::Run("chattr -i /etc/resolv.conf 2>/dev/null"); }
};

TEST_F(Dns, StaticServerIsCopiedOnceAndTheStagingFileGoes)
{
    NamedHelper ddnsd("/usr/kivo/sbin/ddnsd", "ddnsd", "/var/run/ddnsd.pid");
    ASSERT_EQ(KIVONetDnsSet("2001:db8::1"), 0);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t2001:db8::1\n");
    struct stat st;
    ASSERT_EQ(stat("/etc/resolv.conf", &st), 0);
    // The mask keeps the setuid, setgid and sticky bits in the comparison along with the
    // permissions.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Mode(), "static");
    EXPECT_FALSE(FileExists("/etc/resolv.conf.static"));
    EXPECT_FALSE(FileExists("/etc/resolv.conf.update"));
    // The DDNS daemon is reloaded after a replacement.
    WaitUntil([&] { return !ReadFile(ddnsd.record).empty(); });
    EXPECT_EQ(ReadFile(ddnsd.record), "HUP\n");
    EXPECT_EQ(ReadFakeArgs("relay"), std::vector<std::string>{"hup"});

    // The same server again: equal to the live file, nothing replaced or reloaded.
    ASSERT_EQ(stat("/etc/resolv.conf", &st), 0);
    // A file renamed into place would bring its own inode number, so an unchanged number shows
    // that no replacement took place, which equal text alone could not.
    const ino_t before = st.st_ino;
    ASSERT_EQ(KIVONetDnsSet("2001:db8::1"), 0);
    ASSERT_EQ(stat("/etc/resolv.conf", &st), 0);
    EXPECT_EQ(st.st_ino, before);
    EXPECT_FALSE(FileExists("/etc/resolv.conf.static"));
    // There is no event to wait for when nothing should happen. The 100 ms give a stray HUP time
    // to reach the record before it is read.
    usleep(100000);
    EXPECT_EQ(ReadFile(ddnsd.record), "HUP\n");
    EXPECT_EQ(ReadFakeArgs("relay").size(), 1u);

    // A later update in static mode finds no source.
    WriteFile("/etc/resolv.conf", kLive);
    // The first set used up the staging file, so the update has nothing to copy. That counts as
    // success and leaves the live file alone.
    EXPECT_EQ(KIVONetDnsUpdate(), 0);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), kLive);
}

TEST_F(Dns, BadServerAndModeChangeNothing)
{
    // The last two start with a valid address, so the whole string has to be checked: the newline
    // would otherwise put a second nameserver line into the file.
    for (const char* bad : {"8.8.8", "", "2001:db8::1\nnameserver 6.6.6.6", "1.2.3.4 x"}) {
        // The error is cleared in each round so that a code left by the round before cannot
        // satisfy the check.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVONetDnsSet(bad), -1) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << bad;
    }
    EXPECT_EQ(KIVONetDnsSet(nullptr), -1);
    EXPECT_TRUE(SyslogContains("Invaild Argument (FALSE != checkDNSIp(szDNS))=[0]"));
    // Setting a mode takes the exact lower case words only, although a mode already stored is
    // compared without case.
    for (const char* bad : {"Static", "AUTO", "none"}) {
        EXPECT_EQ(KIVONetDnsModeSet(bad), -1) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(KIVONetDnsModeSet(nullptr), -1);
    EXPECT_EQ(Mode(), "auto");
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), kLive);
    EXPECT_FALSE(FileExists("/etc/resolv.conf.static"));

    const struct {
        const char* text;
        int ok;
    } ips[] = {{"192.0.2.53", 1}, {"2001:db8::1", 1}, {"::1", 1}, {"8.8.8", 0}, {"", 0}, {"0x7f.0.0.1", 0}};
    // The hexadecimal form is refused, although the older inet_aton parser would accept it.
    for (const auto& c : ips)
        EXPECT_EQ(checkDNSIp(c.text), c.ok) << c.text;
    EXPECT_EQ(checkDNSIp(nullptr), 0);
}

TEST_F(Dns, StoredModeIsComparedWithoutCase)
{
    // The key is written straight into the file because KIVONetDnsModeSet refuses capitals.
    WriteFile("/etc/kivoinfo.conf", "dns_mode=\"STATIC\"\n");
    WriteFile("/etc/resolv.conf.static", "nameserver\t198.51.100.53\n");
    ASSERT_EQ(KIVONetDnsUpdate(), 0);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t198.51.100.53\n");
}

TEST_F(Dns, AutoModeSources)
{
    // A DHCP file without its client is stale: removed, the live file stays.
    WriteFile("/etc/dhcpc/resolv.conf", "nameserver 198.51.100.1\n");
    ASSERT_EQ(KIVONetDnsUpdate(), 0);
    EXPECT_FALSE(FileExists("/etc/dhcpc/resolv.conf"));
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), kLive);

    NamedHelper dhcpcd("/sbin/dhcpcd", "dhcpcd");
    WriteFile("/etc/dhcpc/resolv.conf", "nameserver 198.51.100.1\n");
    // Setting the mode also updates the resolver file, so no separate KIVONetDnsUpdate call is
    // needed here.
    ASSERT_EQ(KIVONetDnsModeSet("auto"), 0);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver 198.51.100.1\n");

    // PPPoE up wins over DHCP.
    WriteFile("/etc/kivoinfo.conf", "dns_mode=\"auto\"\npppoe_enable=\"yes\"\n");
    WriteFile("/etc/ppp/resolv.conf.pppoe", "nameserver 203.0.113.1\n");
    {
        // The inner block ends this client before the next update. With pppoe_enable still "yes",
        // the choice then falls back to the DHCP file, which earlier updates left in place.
        NamedHelper client("/usr/sbin/adsl-connect", "adsl");
        ASSERT_EQ(KIVONetDnsUpdate(), 0);
        EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver 203.0.113.1\n");
    }
    ASSERT_EQ(KIVONetDnsUpdate(), 0);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver 198.51.100.1\n");
}

TEST_F(Dns, FailedCopyKeepsTheResolverFile)
{
    WriteFile("/etc/resolv.conf.static", "nameserver\t198.51.100.53\n");
    WriteFile("/etc/kivoinfo.conf", "dns_mode=\"static\"\n");
    // Permission bits would not stop a process running as root, but the immutable flag also blocks
    // renaming another file over this one.
    ASSERT_EQ(kivo::test::Run("chattr +i /etc/resolv.conf"), 0);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVONetDnsUpdate(), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_COPY_FAILED);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), kLive);
    EXPECT_FALSE(FileExists("/etc/resolv.conf.update"));
    // The staging file goes even when the copy fails, so a later update does not pick it up again.
    EXPECT_FALSE(FileExists("/etc/resolv.conf.static"));
    EXPECT_TRUE(SyslogContains("copy /etc/resolv.conf form /etc/resolv.conf.static failed"));
}

TEST_F(Dns, ReadersAlwaysSeeAWholeFile)
{
    const std::string a = "nameserver\t192.0.2.53\n", b = "nameserver\t198.51.100.53\n";
    WriteFile("/etc/resolv.conf", a);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // The child reads in a loop while the parent replaces the file. It counts bad reads and sends
    // the totals through the pipe, since a gtest failure recorded in the child would not reach the
    // parent.
    const pid_t reader = fork();
    if (reader == 0) {
        close(pipefd[0]);
        int bad = 0, reads = 0;
        char buf[128];
        for (;;) {
            FILE* f = fopen("/etc/resolv.conf", "r");
            std::string got;
            // If the open fails, got stays empty and counts as bad, so a moment without any
            // resolver file is caught too.
            if (f) {
                size_t n;
                while ((n = fread(buf, 1, sizeof buf, f)) > 0)
                    got.append(buf, n);
                fclose(f);
            }
            ++reads;
            if (got != a && got != b)
                ++bad;
            // The parent id becomes 1 when the test process has died and init has taken over the
            // child, which ends a loop nobody would stop any more.
            if (getppid() == 1)
                break;
            if (access("/tmp/dns.stop", F_OK) == 0) {
                dprintf(pipefd[1], "%d %d\n", bad, reads);
                // _exit skips the exit handlers and stdio buffers that the child inherited from
                // the test process.
                _exit(0);
            }
        }
        _exit(1);
    }
    // With the parent's write end closed, a child that dies without reporting makes the read below
    // return 0 instead of blocking for good.
    close(pipefd[1]);
    RemoveAll("/tmp/dns.stop");
    // The file starts as a and round 0 writes b, so each of the 200 rounds changes the server.
    // Repeating the same one would replace nothing.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(KIVONetDnsSet(i % 2 ? "192.0.2.53" : "198.51.100.53"), 0) << i;
    WriteFile("/tmp/dns.stop", "");
    char out[64] = {};
    ASSERT_GT(read(pipefd[0], out, sizeof out - 1), 0);
    int st = 0;
    waitpid(reader, &st, 0);
    int bad = -1, reads = 0;
    ASSERT_EQ(sscanf(out, "%d %d", &bad, &reads), 2);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    // More reads than sets shows that the reader was really running during the replacements.
    EXPECT_GT(reads, 200);
    close(pipefd[0]);
}
