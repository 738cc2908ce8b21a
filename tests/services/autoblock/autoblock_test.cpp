/*
 * Drives the list of blocked addresses through its real file: adding addresses, walking the
 * records, reading and writing the thresholds, and locking between processes. A record takes 44
 * bytes, a 4-byte time followed by a 40-byte address field, and the offsets in the walk tests rest
 * on that. The fixture mounts memory file systems once for the suite and gives each test fresh
 * settings and no list. Tests then write a list, call the library and read the file back. Desktop
 * notices are counted from the record of a fake program, and walks report through the global
 * Visited, which has to be cleared between walks.
 */
#include <algorithm>
#include <csignal>
#include <ctime>
#include <set>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "helper_process.h"
#include "kivo_autoblock.h"
#include "kvlib_error.h"
#include "notify_fixture.h"
#include "services_fixture.h"

using namespace kivo::test;

namespace {

const char* kInfo = "/etc/kivoinfo.conf";
const char* kTemplates = "[AutoBlockAdd]\nSubject: %CLIENT_IP% blocked on %HOSTNAME%\n"
                         "Blocked at %AUTOBLOCK_TIME% after %AUTOBLOCK_ATTEMPTS% tries.\n";

uint32_t Now()
{
    return static_cast<uint32_t>(::time(nullptr));
}

std::string Addr(int i)
{
    return "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

// Desktop notices of "AutoBlockAdd": the router shows one for every
// notification before any channel is tried.
std::vector<std::string> Notices()
{
    return ReadFakeArgs("kivoqelnotify");
}

// Filled by Visit in file order. It is global because the callback is a plain function pointer and
// cannot carry a capture, and it grows from walk to walk until it is cleared.
std::vector<std::string> Visited;
int Visit(int, PKIVOAUTOBLOCKREC rec, char**)
{
    // The length is bounded by the 40 bytes of the field, so an address without a closing zero is
    // not read into the next record.
    Visited.emplace_back(rec->szAddr, strnlen(rec->szAddr, 40));
    return AUTOBLOCK_REC_NEXT;
}

// Builds the request for one walk of the list. The size is taken from the file at this moment, so
// call it after the list is written; with no file it is 0. Fields not set here, such as start and
// expire, stay 0.
KIVOAUTOBLOCKMMAP Param(int op, int prot = PROT_READ, int openFlags = O_RDONLY)
{
    KIVOAUTOBLOCKMMAP p = {};
    p.prot = prot;
    p.flags = MAP_SHARED;
    p.op = op;
    p.flockOp = LOCK_EX | LOCK_NB;
    p.openFlags = openFlags;
    struct stat st;
    p.size = ::stat(SZF_AUTOBLOCK_DENY, &st) == 0 ? st.st_size : 0;
    p.now = ::time(nullptr);
    p.szPath = SZF_AUTOBLOCK_DENY;
    p.pfnCustom = Visit;
    return p;
}

// A process named ftpd, as killall finds it, that counts its SIGHUPs.
struct FakeFtpd {
    pid_t pid = -1;
    FakeFtpd()
    {
        RemoveAll("/tmp/ftpd.hups");
        RemoveAll("/tmp/ftpd.ready");
        // The kernel names a script's process after the script file, hence a file called ftpd. A
        // shell runs its trap only once the current command has ended, so the short sleep keeps
        // the delay after a signal to about 0.05 seconds.
        WriteFile("/tmp/daemons/ftpd",
                  "#!/bin/sh\ntrap 'echo HUP >> /tmp/ftpd.hups' HUP\n: > /tmp/ftpd.ready\n"
                  "while :; do sleep 0.05; done\n",
                  0755);
        pid = fork();
        if (pid == 0) {
            execl("/tmp/daemons/ftpd", "ftpd", (char*)nullptr);
            // Reached only if execl fails. _exit ends the child without running the test program's
            // own exit handlers a second time.
            _exit(127);
        }
        // Signalled before its trap is set, it would just end.
        WaitUntil([] { return FileExists("/tmp/ftpd.ready"); });
    }
    ~FakeFtpd()
    {
        // SIGKILL cannot be trapped, so the endless loop surely ends and waitpid returns and reaps
        // it.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Waits until at least want signals are recorded, then returns the real count, so one too many
    // or a timeout shows up in the caller's comparison. The count runs from the start of the
    // daemon, not from the last call.
    size_t Hups(size_t want) const
    {
        auto count = [] {
            // The trap creates the file at the first SIGHUP; until then the count is 0.
            const std::string t = FileExists("/tmp/ftpd.hups") ? ReadFile("/tmp/ftpd.hups") : "";
            return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
        };
        WaitUntil([&] { return count() >= want; });
        return count();
    }
};

}  // namespace

class AutoBlock : public ::testing::Test {
protected:
    // The list and the event log are rewritten and synced a thousand times
    // here: on memory file systems, so that other programs' disk writes are
    // not held up.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(kivo::test::Run("mount -t tmpfs -o mode=0755 notify-etc /etc && "
                                  "mount -t tmpfs -o mode=0755 notify-log /var/log"),
                  0);
    }
    // Joined by a semicolon, so /etc is unmounted even if the first umount fails.
    static void TearDownTestSuite() { kivo::test::Run("umount /var/log; umount /etc"); }
    void SetUp() override
    {
        InstallNotifyDevice(kTemplates);
        // The router needs both settings: the SMS section without a channel on.
        WriteSmsConf("http://127.0.0.1:9/?t=@@TEXT@@&p=@@PHONE@@&u=@@USER@@&k=@@PASS@@",
                     "", "+");
        // Appended to what the settings file already holds, so the other settings stay. The expiry
        // of 2 days is what the expiry test counts with.
        WriteFile(kInfo, ReadFile(kInfo) + "autoblock_attempts=\"10\"\n"
                                           "autoblock_attempt_min=\"5\"\nautoblock_expriedday=\"2\"\n");
        // The mounts last for the whole suite, so the list of the test before would still be here.
        RemoveAll(SZF_AUTOBLOCK_DENY);
        Visited.clear();
    }
};

TEST_F(AutoBlock, FirstAddCreatesTheListAndAnnouncesOnce)
{
    // Taken before the call, so the stored time can be checked without knowing the exact second of
    // the add.
    const uint32_t before = Now();
    ASSERT_EQ(KIVOAutoBlockIPAdd("192.0.2.7"), 0);
    const auto list = ReadDenyList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].addr, "192.0.2.7");
    EXPECT_GE(list[0].blockedSince, before);
    struct stat st;
    ASSERT_EQ(stat(SZF_AUTOBLOCK_DENY, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("qelnotify:system_event  192.0.2.7 blocked on"), std::string::npos)
        << notices[0];

    // Blocked again while blocked: the old record goes, the new one is last,
    // and nobody is told twice.
    WriteDenyList({{before - 100, "192.0.2.7"}, {before - 50, "198.51.100.1"}});
    ASSERT_EQ(KIVOAutoBlockIPAdd("192.0.2.7"), 0);
    const auto again = ReadDenyList();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], (DenyRecord{before - 50, "198.51.100.1"}));
    EXPECT_EQ(again[1].addr, "192.0.2.7");
    EXPECT_GE(again[1].blockedSince, before);
    // The record of notices was not emptied: the one counted here is still that of the first add.
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(AutoBlock, RewriteDropsFreeAndExpiredRecords)
{
    // The limit is 2 * 86400 = 172800 seconds. One of the last two records has a time of 0 with an
    // address, the other a time with no address; either is enough to be dropped.
    const uint32_t now = Now();
    // Expiry 2 days: three days old goes, one day old stays; free records go.
    WriteDenyList({{now - 3 * 86400, "203.0.113.1"},
                   {now - 86400, "203.0.113.2"},
                   {0, "203.0.113.3"},
                   {now, ""}},
                  "partial");
    ASSERT_EQ(KIVOAutoBlockIPAdd("203.0.113.9"), 0);
    auto list = ReadDenyList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].addr, "203.0.113.2");
    EXPECT_EQ(list[1].addr, "203.0.113.9");

    // Expiry 0: nothing ever expires.
    WriteFile(kInfo, "autoblock_expriedday=\"0\"\n");
    // Time 1 is one second after the epoch, older than a limit of whole days could let stay, yet
    // not the 0 of a cleared record. It survives because 0 days turns expiry off.
    WriteDenyList({{1, "203.0.113.1"}});
    ASSERT_EQ(KIVOAutoBlockIPAdd("203.0.113.9"), 0);
    list = ReadDenyList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (DenyRecord{1, "203.0.113.1"}));
}

TEST_F(AutoBlock, AddressLengths)
{
    // The longest forms of an address: IPv6 with an IPv4 tail, 45 characters.
    const std::string v6 = "0000:0000:0000:0000:0000:ffff:192.168.100.228";
    ASSERT_EQ(v6.size(), 45u);
    ASSERT_EQ(KIVOAutoBlockIPAdd(v6.c_str()), 0);
    ASSERT_EQ(ReadDenyList().back().addr, v6.substr(0, 39));
    // The same long address again matches its cut record: one record, one notice.
    ASSERT_EQ(KIVOAutoBlockIPAdd(v6.c_str()), 0);
    EXPECT_EQ(ReadDenyList().size(), 1u);
    EXPECT_EQ(Notices().size(), 1u);

    // The lengths on either side: 44 is accepted and 46 is refused. Cut to 39 characters the
    // shorter one ends in "10.168.10", so it differs from the first record and the list grows to
    // two.
    const std::string at44 = "0000:0000:0000:0000:0000:ffff:10.168.100.228", at46 = "0" + v6;
    EXPECT_EQ(KIVOAutoBlockIPAdd(at44.c_str()), 0);
    // Cleared first, so that a code left by an earlier call cannot pass for this one's.
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KIVOAutoBlockIPAdd(at46.c_str()), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOAutoBlockIPAdd(nullptr), -1);
    EXPECT_EQ(ReadDenyList().size(), 2u);
    // No temporary file is left behind.
    std::string out;
    // The last dot of the pattern needs one more character, so a name that ends in "deny" is not
    // counted. With no match grep still prints 0 but exits 1, which is why the output is checked
    // and not the result.
    kivo::test::Run("ls /etc | grep -c kivoIPs.deny.", &out);
    EXPECT_EQ(out, "0\n");
}

TEST_F(AutoBlock, OnlyAddressesAreBlockedAndAnnounced)
{
    ASSERT_EQ(KIVOAutoBlockIPAdd("192.0.2.7"), 0);
    const auto before = ReadDenyList();
    // Near misses of an address: blanks around it, a second line, too few parts, a part above 255,
    // a host name, a zone after the address and "::" used twice. Each must fail as a whole, with
    // no usable beginning picked out of it.
    for (const char* text : {"", "../../etc/passwd", "192.0.2.8\n198.51.100.9", "192.0.2.8 ", " 192.0.2.8",
                             "192.0.2", "192.0.2.256", "host.example", "fe80::1%eth0", "2001:db8::1::2",
                             "192.0.2.8\tx"}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOAutoBlockIPAdd(text), -1) << text;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << text;
    }
    EXPECT_EQ(ReadDenyList(), before);
    EXPECT_EQ(Notices().size(), 1u);
    for (const char* addr : {"198.51.100.9", "2001:db8::1", "::ffff:192.0.2.9"})
        EXPECT_EQ(KIVOAutoBlockIPAdd(addr), 0) << addr;
    // The one from the start and the three just added; the refused texts left nothing.
    EXPECT_EQ(ReadDenyList().size(), 4u);
}

TEST_F(AutoBlock, ThresholdsReadCappedAndWrittenWhenChanged)
{
    // The caps are 9999 attempts, 9999999 minutes and 9999 days. A number one above its cap comes
    // down to it, 9999999 itself stays, and -5 also ends at the cap. A missing key or a text such
    // as "abc" reads as 0.
    const struct {
        const char* text;
        KIVOAUTOBLOCKCONF want;
    } cases[] = {
        {"autoblock_attempts=\"-5\"\nautoblock_attempt_min=\"10000000\"\nautoblock_expriedday=\"10000\"\n",
         {9999, 9999999, 9999}},
        {"", {0, 0, 0}},
        {"autoblock_attempts=\"3\"\nautoblock_attempt_min=\"9999999\"\nautoblock_expriedday=\"abc\"\n",
         {3, 9999999, 0}},
    };
    for (const auto& c : cases) {
        WriteFile(kInfo, std::string("hostname=\"nas\"\n") + c.text);
        // Filled with -1, which none of the cases expects, so a field the call leaves alone is
        // noticed.
        KIVOAUTOBLOCKCONF conf = {-1, -1, -1};
        ASSERT_EQ(KIVOAutoBlockConfGet(&conf), 0) << c.text;
        EXPECT_EQ(conf.attempts, c.want.attempts) << c.text;
        EXPECT_EQ(conf.attemptMin, c.want.attemptMin) << c.text;
        EXPECT_EQ(conf.expireDay, c.want.expireDay) << c.text;
    }
    EXPECT_EQ(KIVOAutoBlockConfGet(nullptr), -1);

    // The FTP daemon reloads on every set, changed or not.
    WriteFile(kInfo, "runftpd=\"yes\"\nautoblock_attempts=\"3\"\nautoblock_attempt_min=\"1\"\n"
                     "autoblock_expriedday=\"7\"\n");
    FakeFtpd ftpd;
    const std::string before = ReadFile(kInfo);
    KIVOAUTOBLOCKCONF same = {3, 1, 7};
    ASSERT_EQ(KIVOAutoBlockConfSet(&same), 0);
    EXPECT_EQ(ReadFile(kInfo), before);
    EXPECT_EQ(ftpd.Hups(1), 1u);
    KIVOAUTOBLOCKCONF changed = {4, 1, 0};
    ASSERT_EQ(KIVOAutoBlockConfSet(&changed), 0);
    // The line of another setting and the order of the keys stay. An expiry of 0 is written out as
    // "0", not removed.
    EXPECT_EQ(ReadFile(kInfo), "runftpd=\"yes\"\nautoblock_attempts=\"4\"\nautoblock_attempt_min=\"1\"\n"
                               "autoblock_expriedday=\"0\"\n");
    EXPECT_EQ(ftpd.Hups(2), 2u);
    EXPECT_EQ(KIVOAutoBlockConfSet(nullptr), -1);
}

TEST_F(AutoBlock, SetReleasesTheSettingsLockWhenTheWriteFails)
{
    WriteFile(kInfo, "autoblock_attempts=\"3\"\n");
    KIVOAUTOBLOCKCONF conf = {5, 0, 0};
    // A read-only /etc: the rewrite fails after the lock was taken.
    ASSERT_EQ(kivo::test::Run("mount --bind /etc /etc && mount -o remount,bind,ro /etc"), 0);
    EXPECT_EQ(KIVOAutoBlockConfSet(&conf), -1);
    // Takes off just the read-only bind on top; the suite's tmpfs beneath it stays. flock -n then
    // fails at once if the lock is still held, and -x conflicts with a shared holder too.
    ASSERT_EQ(kivo::test::Run("umount /etc"), 0);
    // Another process can take the settings lock exclusively at once.
    EXPECT_EQ(kivo::test::Run("flock -n -x /tmp/lock/lock_kivoinfo true"), 0);
}

TEST_F(AutoBlock, WalkWindowsAndOperations)
{
    const uint32_t now = Now();
    // 4096 records are 180224 bytes, exactly 44 pages of 4096 bytes; 4097 leave one record beyond
    // that edge. Both ends of the walk are tried, the full one and the one with a rest.
    for (const int n : {4096, 4097}) {
        std::vector<DenyRecord> recs;
        for (int i = 0; i < n; ++i)
            recs.push_back({now, Addr(i)});
        WriteDenyList(recs);
        Visited.clear();
        KIVOAUTOBLOCKMMAP p = Param(AUTOBLOCK_OP_CUSTOM);
        ASSERT_EQ(AutoBlockIMmapProcess(&p, -1, nullptr), 0) << n;
        ASSERT_EQ(Visited.size(), static_cast<size_t>(n));
        EXPECT_EQ(Visited.back(), Addr(n - 1));
        // A start offset passes over the records that end before it.
        Visited.clear();
        // This is one byte into the record at index 4096. With 4096 records nothing is left to
        // visit and the walk still succeeds; with 4097 the last record ends after the offset and
        // is visited.
        p.start = 44 * 4096 + 1;
        ASSERT_EQ(AutoBlockIMmapProcess(&p, -1, nullptr), 0);
        EXPECT_EQ(Visited.size(), n == 4096 ? 0u : 1u);
    }

    WriteDenyList({{now, "192.0.2.1"}, {now - 3 * 86400, "192.0.2.2"}, {now, "192.0.2.3"}});
    char live[] = "192.0.2.1", old[] = "192.0.2.2", none[] = "192.0.2.9";
    KIVOAUTOBLOCKMMAP find = Param(AUTOBLOCK_OP_FIND);
    // In seconds, counted back from the request's now. The record three days old is in the file,
    // but a find answers 0 for it just as for an address that is missing.
    find.expire = 2 * 86400;
    for (auto [key, want] : {std::pair{live, 1}, std::pair{old, 0}, std::pair{none, 0}}) {
        char* keys[] = {key, nullptr};
        EXPECT_EQ(AutoBlockIMmapProcess(&find, -1, keys), want) << key;
    }

    // Operation 2 copies every record not listed; operation 1 answers 1 when
    // its address was not there.
    const int out = ::open("/tmp/copy", O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    char* listed[] = {live, old, nullptr};
    KIVOAUTOBLOCKMMAP copy = Param(AUTOBLOCK_OP_COPY_UNLISTED);
    EXPECT_EQ(AutoBlockIMmapProcess(&copy, out, listed), 0);
    copy.op = AUTOBLOCK_OP_COPY_UNLESS;
    char* one[] = {none, nullptr};
    EXPECT_EQ(AutoBlockIMmapProcess(&copy, out, one), 1);
    ::close(out);
    const std::string copied = ReadFile("/tmp/copy");
    ASSERT_EQ(copied.size(), 44u * 4);
    // The address starts after the 4 bytes of the time.
    EXPECT_STREQ(copied.c_str() + 4, "192.0.2.3");

    // Operation 3 clears the record in the file itself.
    KIVOAUTOBLOCKMMAP clear = Param(AUTOBLOCK_OP_CLEAR, PROT_READ | PROT_WRITE, O_RDWR);
    char* key[] = {live, nullptr};
    EXPECT_EQ(AutoBlockIMmapProcess(&clear, -1, key), 0);
    const auto list = ReadDenyList();
    // The record becomes an empty slot and the file keeps its length, so the third record is still
    // at index 2. A later add drops such slots.
    EXPECT_EQ(list[0], (DenyRecord{0, ""}));
    EXPECT_EQ(list[2].addr, "192.0.2.3");
}

TEST_F(AutoBlock, WalkRefusesWhatItCannotDo)
{
    WriteDenyList({{Now(), "192.0.2.1"}});
    char addr[] = "192.0.2.1";
    char* keys[] = {addr, nullptr};
    // Each row lacks one thing its operation needs: an output descriptor, the list of addresses, a
    // writable mapping or, for 5, a known operation number.
    const struct {
        int op, fdOut, prot;
        bool keys;
    } bad[] = {{AUTOBLOCK_OP_COPY_UNLESS, -1, PROT_READ, true},
               {AUTOBLOCK_OP_COPY_UNLISTED, 1, PROT_READ, false},
               {AUTOBLOCK_OP_FIND, -1, PROT_READ, false},
               {AUTOBLOCK_OP_CLEAR, -1, PROT_READ, true},  // a read-only mapping
               {5, -1, PROT_READ, true}};
    for (const auto& b : bad) {
        KIVOAUTOBLOCKMMAP p = Param(b.op, b.prot);
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(AutoBlockIMmapProcess(&p, b.fdOut, b.keys ? keys : nullptr), -1) << b.op;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << b.op;
    }
    KIVOAUTOBLOCKMMAP custom = Param(AUTOBLOCK_OP_CUSTOM);
    custom.pfnCustom = nullptr;
    EXPECT_EQ(AutoBlockIMmapProcess(&custom, -1, nullptr), -1);
    custom.size = 0;
    EXPECT_EQ(AutoBlockIMmapProcess(&custom, -1, nullptr), -1);
    EXPECT_EQ(AutoBlockIMmapProcess(nullptr, -1, nullptr), -1);

    // A list that shrank since its size was taken is walked as it is now,
    // never mapped past its end.
    KIVOAUTOBLOCKMMAP stale = Param(AUTOBLOCK_OP_CUSTOM);
    // Claims 220000 bytes for a file of 44. Touching a mapped page that lies wholly past the end
    // of the file would raise SIGBUS and end the program.
    stale.size = 44 * 5000;
    Visited.clear();
    EXPECT_EQ(AutoBlockIMmapProcess(&stale, -1, nullptr), 0);
    EXPECT_EQ(Visited.size(), 1u);

    RemoveAll(SZF_AUTOBLOCK_DENY);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(AutoBlockIFileOpen(SZF_AUTOBLOCK_DENY, O_RDONLY, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NO_SUCH_FILE);
    // A negative descriptor is handed back unchanged, so a failed open can be passed on to the
    // close.
    EXPECT_EQ(AutoBlockIFileClose(-7), -7);
}

TEST_F(AutoBlock, OpenCreatesForEveryServiceAndWaitsForAHolder)
{
    ::umask(022);
    // With a mask of 022 a plain create would give 0644 at most. The wider mode has to come from
    // the call itself.
    const int fd = AutoBlockIFileOpen("/tmp/list.new", O_RDWR | O_CREAT, LOCK_EX | LOCK_NB);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    // umask returns the mask it replaces, so this checks that the call put the process's mask
    // back.
    EXPECT_EQ(::umask(022), 022u);
    EXPECT_EQ(AutoBlockIFileClose(fd), 0);

    // A login service holds the list for two seconds: the add waits for it.
    WriteDenyList({{Now(), "192.0.2.1"}});
    const pid_t holder = StartProgram({"/usr/bin/flock", "-x", SZF_AUTOBLOCK_DENY, "sleep", "2"});
    ASSERT_GT(holder, 0);
    // Its lock taken, not a guess at how soon a busy machine starts it.
    ASSERT_TRUE(WaitUntil([] { return LockHeldElsewhere(SZF_AUTOBLOCK_DENY); }));
    const time_t start = ::time(nullptr);
    ASSERT_EQ(KIVOAutoBlockIPAdd("192.0.2.2"), 0);
    // At least 1 and not 2: the clock counts whole seconds, and part of the two had passed before
    // the lock was seen.
    EXPECT_GE(::time(nullptr) - start, 1);
    EXPECT_EQ(ReadDenyList().size(), 2u);
    StopProgram(holder);
}

TEST_F(AutoBlock, ConcurrentAddsKeepEveryRecord)
{
    // The router fails at once without the SMS settings: no notices to wait for.
    RemoveAll("/usr/kivo/etc/kivosms.conf");
    WriteFile(kInfo, "autoblock_expriedday=\"0\"\n");
    pid_t kids[2];
    // The children add separate ranges, 0 to 499 and 500 to 999. A failed expectation in a child
    // would not reach the parent's results, so each reports through its exit status.
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            int failed = 0;
            for (int i = 0; i < 500; ++i)
                failed += KIVOAutoBlockIPAdd(Addr(k * 500 + i).c_str()) != 0;
            _exit(failed ? 1 : 0);
        }
    }
    for (pid_t kid : kids) {
        int status = -1;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto list = ReadDenyList();
    std::set<std::string> addrs;
    for (const auto& r : list)
        addrs.insert(r.addr);
    // 1000 records show that no rewrite lost what the other process had just added; 1000 different
    // addresses show that none was written twice in place of another.
    EXPECT_EQ(list.size(), 1000u);
    EXPECT_EQ(addrs.size(), 1000u);
}
