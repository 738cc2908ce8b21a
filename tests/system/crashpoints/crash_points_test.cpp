// The crash-point mechanism itself: a kill lands just before the k-th name
// change and never after it, helpers the operation forks are counted and
// killed with it, and a sweep ends with the first run that finishes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "crash_points.h"
#include "devroot.h"
#include "kvlib_file.h"

using namespace kivo::test;

namespace {

const std::string kDir = "/tmp/crashpoints";

void Lay()
{
    RemoveAll(kDir);
    WriteFile(kDir + "/a", "a");
    WriteFile(kDir + "/c", "c");
    ::mkdir((kDir + "/d").c_str(), 0755);
}

int ThreeChanges()
{
    return ::rename((kDir + "/a").c_str(), (kDir + "/b").c_str()) == 0 &&
                   ::unlink((kDir + "/c").c_str()) == 0 && ::rmdir((kDir + "/d").c_str()) == 0
               ? 7
               : 1;
}

TEST(CrashPoints, EachKillLandsBeforeItsChange)
{
    // What stands after a kill before change k: the changes before it, none after.
    struct State {
        bool a, b, c, d;
    };
    const std::vector<State> want = {
        {true, false, true, true}, {false, true, true, true}, {false, true, false, true}};
    std::vector<std::string> at;
    const int swept = SweepCrashPoints(Lay, ThreeChanges, [&](int k, const CrashRun& run) {
        const State now = {FileExists(kDir + "/a"), FileExists(kDir + "/b"), FileExists(kDir + "/c"),
                           FileExists(kDir + "/d")};
        if (!run.killed) {
            EXPECT_EQ(k, 4);
            EXPECT_EQ(run.exitCode, 7);
            EXPECT_EQ(run.points, 3);
            EXPECT_FALSE(now.a || now.c || now.d);
            return;
        }
        ASSERT_LE(k, 3);
        EXPECT_EQ(run.points, k);
        const State& w = want[k - 1];
        EXPECT_EQ(now.a, w.a) << k;
        EXPECT_EQ(now.b, w.b) << k;
        EXPECT_EQ(now.c, w.c) << k;
        EXPECT_EQ(now.d, w.d) << k;
        at.push_back(run.at);
    });
    EXPECT_EQ(swept, 3);
    EXPECT_EQ(at, (std::vector<std::string>{"rename " + kDir + "/a " + kDir + "/b", "unlink " + kDir + "/c",
                                            "rmdir " + kDir + "/d"}));
}

TEST(CrashPoints, TheAtFormsAndRemoveCount)
{
    Lay();
    const auto trail = CrashPointTrail([] {
        const int dir = ::open(kDir.c_str(), O_DIRECTORY | O_RDONLY);
        ::renameat(dir, "a", dir, "b");
        ::unlinkat(dir, "c", 0);
        ::unlinkat(dir, "d", AT_REMOVEDIR);
        ::remove((kDir + "/b").c_str());
        ::close(dir);
        return 0;
    });
    EXPECT_EQ(trail, (std::vector<std::string>{"rename " + kDir + "/a " + kDir + "/b", "unlink " + kDir + "/c",
                                               "rmdir " + kDir + "/d", "remove " + kDir + "/b"}));
}

TEST(CrashPoints, AForkedHelperCountsAndDiesWithTheOperation)
{
    Lay();
    // The helper makes the second change; the parent waits for it, then would make a third.
    const CrashRun run = RunToCrashPoint(2, [] {
        ::rename((kDir + "/a").c_str(), (kDir + "/b").c_str());
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::unlink((kDir + "/c").c_str());
            ::_exit(0);
        }
        ::waitpid(helper, nullptr, 0);
        ::rmdir((kDir + "/d").c_str());
        return 0;
    });
    EXPECT_TRUE(run.killed);
    EXPECT_EQ(run.at, "unlink " + kDir + "/c");
    EXPECT_TRUE(FileExists(kDir + "/b"));
    EXPECT_TRUE(FileExists(kDir + "/c"));
    EXPECT_TRUE(FileExists(kDir + "/d"));
}

// A removal an operation starts in the background outlives an operation that
// ends, as it would on the device; a killed one takes it along.
TEST(CrashPoints, AHelperLeftInTheBackgroundFinishesAfterARunThatEnds)
{
    const auto op = [] {
        if (::fork() == 0) {
            ::usleep(100000);
            ::rename((kDir + "/a").c_str(), (kDir + "/b").c_str());
            ::_exit(0);
        }
        return 0;
    };
    Lay();
    const CrashRun ended = RunToCrashPoint(0, op);
    EXPECT_FALSE(ended.killed);
    for (int i = 0; i < 1200 && !FileExists(kDir + "/b"); ++i)
        ::usleep(50000);
    EXPECT_TRUE(FileExists(kDir + "/b"));
}

off_t SizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The cut sees the whole group standing still just before the change (a
// helper that writes all the time writes nothing more), the restore comes
// after the kill, and neither comes for a run that ends first.
TEST(CrashPoints, APowerCutFindsTheGroupStoppedAtItsPoint)
{
    const std::string tick = kDir + "/tick";
    const auto op = [&] {
        if (::fork() == 0) {
            const int fd = ::open(tick.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            for (;;) {
                (void)!::write(fd, "t", 1);
                ::usleep(1000);
            }
        }
        while (SizeOf(tick) < 10)
            ::usleep(1000);
        return ::rename((kDir + "/a").c_str(), (kDir + "/b").c_str()) == 0 ? 0 : 1;
    };
    std::vector<std::string> calls;
    off_t atCut = -1;
    const PowerCut power = {[&] {
                                calls.push_back("cut");
                                EXPECT_TRUE(FileExists(kDir + "/a"));
                                EXPECT_FALSE(FileExists(kDir + "/b"));
                                atCut = SizeOf(tick);
                                ::usleep(100000);
                                EXPECT_EQ(SizeOf(tick), atCut) << "the helper went on writing";
                            },
                            [&] { calls.push_back("restore"); }};
    Lay();
    const CrashRun run = RunToPowerCut(1, op, power);
    EXPECT_TRUE(run.killed);
    EXPECT_EQ(run.at, "rename " + kDir + "/a " + kDir + "/b");
    EXPECT_EQ(calls, (std::vector<std::string>{"cut", "restore"}));
    EXPECT_GE(atCut, 10);
    ::usleep(100000);
    EXPECT_EQ(SizeOf(tick), atCut) << "the helper outlived the cut";

    calls.clear();
    Lay();
    const CrashRun ended = RunToPowerCut(2, [&] { return ::rename((kDir + "/a").c_str(), (kDir + "/b").c_str()); },
                                         power);
    EXPECT_FALSE(ended.killed);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_TRUE(calls.empty());
}

// The library's own calls pass through the wrappers however it is linked
// into the program (archives, or the one shared object of the test build):
// a setting rewritten puts its new file in place by a rename, which counts
// and is killed before.
TEST(CrashPoints, TheLibrarysOwnCallsAreCounted)
{
    const std::string f = "/var/rw/crash-points.conf";
    const auto change = [&] { return KVLIBCFileSetKeyValue(f.c_str(), "a", "2", "%s=\"%s\"\n") == 1 ? 0 : 1; };
    WriteFile(f, "a=\"1\"\n");
    const CrashRun whole = RunToCrashPoint(0, change);
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_GE(whole.points, 1);
    EXPECT_EQ(ReadFile(f), "a=\"2\"\n");

    WriteFile(f, "a=\"1\"\n");
    const CrashRun killed = RunToCrashPoint(1, change);
    EXPECT_TRUE(killed.killed);
    EXPECT_EQ(killed.at.rfind("rename ", 0), 0u) << killed.at;
    EXPECT_EQ(ReadFile(f), "a=\"1\"\n");
}

TEST(CrashPoints, OutsideARunNothingIsCounted)
{
    Lay();
    EXPECT_EQ(ThreeChanges(), 7);
    EXPECT_EQ(RunToCrashPoint(0, [] { return 0; }).points, 0);
}

}  // namespace
