/*
 * Exercises writing keys to kivoinfo.conf, reading device defaults and looking up the configured
 * code page, by putting whole files in place and comparing what comes back. Writers are kept apart
 * by a file lock that nests within one process, so the tests probe it from forked children. A
 * child calls KVLIBCFileLockCloseAll before it asks for a lock and reports through its exit
 * status. The last error is reset before a call whose code is checked, so that a code left by an
 * earlier call cannot satisfy the check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_cxx/code_page_hold.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"
#include "kvlib_unicode.h"
#include "tests/fakes/get_key_value.h"

using namespace kivo::test;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kInfo = "/etc/kivoinfo.conf";
const char* const kDefaults = "/etc.defaults/kivoinfo.conf";

// Waits for a forked child and gives its exit status (-1 for a signal).
int Reap(pid_t pid)
{
    int st = 0;
    if (waitpid(pid, &st, 0) != pid)
        return -1;
    // A child that crashes must not pass for one that exited with 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Asks from a second process, with no waiting, whether the lock can be had. Asking from this
// process would prove nothing, as a process that holds the lock may take it again.
bool OtherCanTake(unsigned flags)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The child begins with a copy of the parent's memory and open files. Dropping the
        // inherited lock files makes it ask as a stranger, not as a holder.
        KVLIBCFileLockCloseAll();
        // _exit skips the exit handlers and buffered output copied from the test runner, which
        // would otherwise run or print twice.
        _exit(KVLIBCFileLock(flags, 0) == 0 ? 0 : 1);
    }
    return Reap(pid) == 0;
}

}  // namespace

TEST(InfoSetKeyValue, QuotesValueInPlaceAndAppends)
{
    WriteFile(kInfo, "# device settings\nhostname=old\nmaxdisks=\"4\"\nlast=1\n", 0640);
    chown(kInfo, 12, 34);
    ASSERT_EQ(KVLIBCINFOSetKeyValue("hostname", "new name"), 0);
    ASSERT_EQ(KVLIBCINFOSetKeyValue("added", ""), 0);
    // The changed key keeps its place and gains quotes, the untouched last=1 stays unquoted, and
    // the new key goes to the end with its empty value quoted.
    EXPECT_EQ(ReadFile(kInfo),
              "# device settings\nhostname=\"new name\"\nmaxdisks=\"4\"\nlast=1\nadded=\"\"\n");
    struct stat st;
    ASSERT_EQ(stat(kInfo, &st), 0);
    // A rewrite that put a fresh file in place without copying mode and owner would fail here.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 12u);
    EXPECT_EQ(st.st_gid, 34u);
    // The lock is given back.
    EXPECT_TRUE(OtherCanTake(KVLIB_LOCK_INFO_EX));
}

TEST(InfoSetKeyValue, NestsInsideTheCallersLock)
{
    WriteFile(kInfo, "a=\"1\"\n");
    ASSERT_EQ(KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 0), 0);
    EXPECT_EQ(KVLIBCINFOSetKeyValue("a", "2"), 0);
    // A shared request is the sharper probe: an exclusive hold refuses it, while a hold lowered to
    // shared would let it through.
    EXPECT_FALSE(OtherCanTake(KVLIB_LOCK_INFO_SH)) << "the caller's hold was dropped";
    ASSERT_EQ(KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO), 0);
    EXPECT_EQ(ReadFile(kInfo), "a=\"2\"\n");
}

TEST(InfoSetKeyValue, Refusals)
{
    const std::string before = "a=\"1\"\n";
    WriteFile(kInfo, before);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCINFOSetKeyValue(nullptr, "x"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCINFOSetKeyValue("a", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // A line end would smuggle another setting into the file.
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCINFOSetKeyValue("a", "2\"\nadmin_enabled=\"yes"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(ReadFile(kInfo), before);
    // A refused call must not leave the lock held either.
    EXPECT_TRUE(OtherCanTake(KVLIB_LOCK_INFO_EX));
}

TEST(InfoSetKeyValue, GivesUpWhenTheLockStaysBusy)
{
    WriteFile(kInfo, "a=\"1\"\n");
    // The pipe tells the parent when the child has the lock. Without it the write below could run
    // first and succeed.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t holder = fork();
    if (holder == 0) {
        KVLIBCFileLockCloseAll();
        close(go[0]);
        char ok = KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 0) == 0 ? 'y' : 'n';
        (void)!write(go[1], &ok, 1);
        // Must outlast the wait of about five seconds that the writer is expected to make, or the
        // lock would come free and the write would go through.
        sleep(7);
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 instead of blocking for good.
    close(go[1]);
    char ok = 0;
    ASSERT_EQ(read(go[0], &ok, 1), 1);
    close(go[0]);
    ASSERT_EQ(ok, 'y');
    KVLIBCErrSet(0, nullptr, 0);
    auto t0 = Clock::now();
    EXPECT_EQ(KVLIBCINFOSetKeyValue("a", "2"), -1);
    // The bound sits slightly under five seconds to leave room for timer slack.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 4.9);
    EXPECT_EQ(KVLIBCErrGet(), ERR_LOCK_BUSY);
    EXPECT_EQ(ReadFile(kInfo), "a=\"1\"\n");
    // Ends the holder now rather than sitting out the rest of its sleep, then collects it so that
    // no zombie stays behind.
    kill(holder, SIGKILL);
    Reap(holder);
}

// Eight processes each add one to a counter a thousand times, every update a
// read and a rewrite under the settings lock: no update may be lost.
TEST(InfoSetKeyValue, ConcurrentReadModifyWriteLosesNothing)
{
    constexpr int kWriters = 8, kRounds = 1000;
    WriteFile(kInfo, "# shared\ncounter=\"0\"\n");
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Failures in the child go out as exit codes 1 to 4, one per step, since a gtest
            // failure recorded in the child's memory would not reach the parent.
            KVLIBCFileLockCloseAll();
            // A key per writer shows whether a rewrite based on stale contents dropped another
            // process's line.
            const std::string mine = "writer" + std::to_string(w);
            for (int i = 0; i < kRounds; ++i) {
                // The hold has to span the read and both writes. The lock taken inside
                // KVLIBCINFOSetKeyValue covers just its own rewrite, so two writers could both
                // read 41 and both store 42.
                if (KVLIBCFileLock(KVLIB_LOCK_INFO_EX, 60) != 0)
                    _exit(1);
                char value[32];
                if (KVLIBCFileGetKeyValue(kInfo, "counter", value, sizeof value, 0) <= 0)
                    _exit(2);
                std::string next = std::to_string(std::stoi(value) + 1);
                if (KVLIBCINFOSetKeyValue("counter", next.c_str()) != 0 ||
                    KVLIBCINFOSetKeyValue(mine.c_str(), std::to_string(i + 1).c_str()) != 0)
                    _exit(3);
                if (KVLIBCFileUnlock(KVLIB_LOCK_KIVOINFO) != 0)
                    _exit(4);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers)
        EXPECT_EQ(Reap(pid), 0);
    char value[32] = {};
    ASSERT_GT(KVLIBCFileGetKeyValue(kInfo, "counter", value, sizeof value, 0), 0);
    // 8 writers x 1000 rounds, starting from 0.
    EXPECT_STREQ(value, "8000");
    for (int w = 0; w < kWriters; ++w) {
        std::string key = "writer" + std::to_string(w);
        ASSERT_GT(KVLIBCFileGetKeyValue(kInfo, key.c_str(), value, sizeof value, 0), 0) << key;
        EXPECT_STREQ(value, "1000") << key;
    }
    // rfind from position 0 is a starts-with test. The writer keys follow in an order that depends
    // on scheduling, so the rest of the file is not compared.
    EXPECT_EQ(ReadFile(kInfo).rfind("# shared\ncounter=\"8000\"\n", 0), 0u);
}

TEST(ConfDefaults, MaxDisks)
{
    struct Case {
        const char* file;  // nullptr: no file
        int disks;
    } cases[] = {
        {"maxdisks=\"12\"\n", 12},
        {"maxdisks=4\n", 4},
        {"# maxdisks=8\nother=1\n", 0},
        {"maxdisks=\"\"\n", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        // Clears the previous case's file, so that the null case really finds none.
        RemoveAll(kDefaults);
        if (c.file)
            WriteFile(kDefaults, c.file);
        ClearSyslog();
        EXPECT_EQ(KVLIBCConfMaxDisksGet(), c.disks) << (c.file ? c.file : "(missing)");
        // A commented-out key, an empty value and a missing file all give 0, and all must leave
        // the same log line.
        if (c.disks == 0) {
            EXPECT_TRUE(SyslogContains(
                "Failed to KVLIBCFileGetKeyValue(/etc.defaults/kivoinfo.conf,maxdisks)"));
        }
    }
}

TEST(ConfDefaults, IsSupport)
{
    WriteFile(kDefaults, "support_a=YES\nsupport_b=\"yes\"\nsupport_c=yes12\nsupport_d=no\n"
                         "support_e=ye\nsupport_f=\"Yes\"\n#support_g=yes\n");
    // Letter case does not matter but the whole value must match: "yes12" and "ye" fail, which
    // rules out a prefix comparison in either direction.
    struct Case {
        const char* key;
        int supported;
    } cases[] = {
        {"support_a", 1}, {"support_b", 1}, {"support_c", 0}, {"support_d", 0},
        {"support_e", 0}, {"support_f", 1}, {"support_g", 0}, {"support_none", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVLIBCConfIsSupport(c.key), c.supported) << c.key;
    EXPECT_EQ(KVLIBCConfIsSupport(nullptr), 0);
}

TEST(ConfDefaults, SupportRaidAsksTheDeviceTool)
{
    InstallGetKeyValueFake();
    // The match is exact here: "Yes" gives 0, although KVLIBCConfIsSupport accepts it.
    struct Case {
        const char* line;  // nullptr: key absent
        int raid;
    } cases[] = {
        {"supportraid=\"yes\"\n", 1},
        {"supportraid=yes\n", 1},
        {"supportraid=\"Yes\"\n", 0},
        {"supportraid=\"no\"\n", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        WriteFile(kDefaults, std::string("maxdisks=\"4\"\n") + (c.line ? c.line : ""));
        // Drops the record of the previous case, so the check below sees this call alone and
        // proves the tool ran once, with the file and the key.
        RemoveAll("/tmp/fake.get_key_value.args");
        EXPECT_EQ(KVLIBCConfSupportRaid(), c.raid) << (c.line ? c.line : "(absent)");
        EXPECT_EQ(ReadFakeArgs("get_key_value"),
                  std::vector<std::string>{"/etc.defaults/kivoinfo.conf supportraid"});
    }
    // Without the tool the shell answers nothing.
    RemoveAll("/usr/bin/get_key_value");
    // The file says yes, yet the result is 0: the answer comes from the tool, with no fallback to
    // reading the file.
    WriteFile(kDefaults, "supportraid=\"yes\"\n");
    EXPECT_EQ(KVLIBCConfSupportRaid(), 0);
}

TEST(ConfCodePage, ReadsTheConfiguredLanguage)
{
    WriteFile(kInfo, "codepage=\"ENU\"\ncodepage_mediaservice=\"utf8\"\n");
    // -5 marks an index nobody has written. 0 would not do, as it is a valid result below.
    int index = -5;
    EXPECT_EQ(KVLIBCConfCodePageGet(2, &index), 0);
    EXPECT_EQ(index, 2);
    index = -5;
    EXPECT_EQ(KVLIBCConfCodePageGet(4, &index), 0);  // the media service has a key of its own
    EXPECT_EQ(index, 0);
    WriteFile(kInfo, "codepage=trk\n");
    EXPECT_EQ(KVLIBCConfCodePageGet(3, &index), 0);
    EXPECT_EQ(index, 34);

    // The last case has a good value but a kind that is refused, so the argument check alone makes
    // it fail.
    struct Case {
        const char* file;
        int kind;
        int code;  // 0: whatever the parser leaves
    } cases[] = {
        {"codepage=\"toolong1\"\n", 1, ERR_BUFFER_TOO_SMALL},
        {"other=1\n", 1, ERR_NOT_FOUND},
        {"codepage=\"xx\"\n", 1, 0},
        {"codepage=\"enu\"\n", 5, ERR_BAD_PARAMETERS},
    };
    for (const auto& c : cases) {
        WriteFile(kInfo, c.file);
        index = -5;
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCConfCodePageGet(c.kind, &index), -1) << c.file;
        // A failed lookup leaves the caller's index as it was.
        EXPECT_EQ(index, -5) << c.file;
        EXPECT_EQ(KVLIBCErrGet(), c.code) << c.file;
    }
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCConfCodePageGet(1, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

// A batch keeps the first page it read for each kind, retries a failed read,
// and lets go of both at the end of its outermost hold; other threads read
// the file as ever.
TEST(ConfCodePage, AHoldKeepsTheFirstPageReadPerKind)
{
    int index = -5;
    WriteFile(kInfo, "other=1\n");
    {
        kivo::CodePageHold hold;
        // This failure must not be remembered, or the next call would fail as well instead of
        // reading the new file.
        EXPECT_EQ(KVLIBCConfCodePageGet(2, &index), -1);
        WriteFile(kInfo, "codepage=\"ENU\"\ncodepage_mediaservice=\"utf8\"\n");
        EXPECT_EQ(KVLIBCConfCodePageGet(2, &index), 0);
        EXPECT_EQ(index, 2);
        {
            // The inner hold ends before the next lookup. If its end dropped the kept page, that
            // lookup would read trk and not give 2.
            kivo::CodePageHold inner;
            WriteFile(kInfo, "codepage=trk\ncodepage_mediaservice=\"utf8\"\n");
        }
        EXPECT_EQ(KVLIBCConfCodePageGet(2, &index), 0);
        EXPECT_EQ(index, 2);
        EXPECT_EQ(KVLIBCConfCodePageGet(3, &index), 0);  // a kind not read yet reads the file now
        EXPECT_EQ(index, 34);
        // The join keeps the outer hold alive while the other thread looks the page up, so the
        // thread reads trk at the same time as this one still has ENU.
        std::thread([] {
            int other = -5;
            EXPECT_EQ(KVLIBCConfCodePageGet(2, &other), 0);
            EXPECT_EQ(other, KVLIBCUnicodeCodepageValueParse(2, "trk"));
        }).join();
    }
    EXPECT_EQ(KVLIBCConfCodePageGet(2, &index), 0);
    EXPECT_EQ(index, KVLIBCUnicodeCodepageValueParse(2, "trk"));
    // Makes sure trk and ENU differ for this kind; otherwise the check above would pass without a
    // new read.
    EXPECT_NE(index, 2);
}
