// Power cuts in the write phase: the run is killed at random moments of it.
// The directory cannot be rewritten atomically on this flash, so no goal is
// set; the test measures how often a cut leaves the old flash, the new one or
// neither, and how long a share of the run that window is. Whatever the cut
// left, the copies in "b@ckup" bring the old flash back.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "devroot.h"
#include "flash_fixture.h"
#include "updater/lib/state/state.h"

using namespace kivo::test;

namespace {

using Clock = std::chrono::steady_clock;

void LayCutPackage(bool junior)
{
    ResetFlashWorld(TestFlash(junior), junior);
    PutImage("zImage", Bytes(9 * kTestErase, 51));
    PutImage("rd.bin", Bytes(0x5000, 52));
    if (!junior)
        PutImage("AllLib.tgz", Bytes(0x3000 - 7, 53));
}

struct Timing {
    double road = 0, write = 0;  // seconds: the whole road, its write phase
};

// A clean run as the upgrade makes it, its own backup included.
Timing TimeCleanRun(bool junior)
{
    Timing t;
    for (int i = 0; i < 3; ++i) {
        LayCutPackage(junior);
        const auto start = Clock::now();
        Clock::time_point writing;
        FlashRoadHooks hooks;
        hooks.beforeWrite = [&] { writing = Clock::now(); };
        EXPECT_EQ(RunFlashRoad(true, "", hooks).stage, 0);
        const auto end = Clock::now();
        t.road += std::chrono::duration<double>(end - start).count() / 3;
        t.write += std::chrono::duration<double>(end - writing).count() / 3;
    }
    return t;
}

class FlashPowerCut : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(FlashPowerCut, KilledAtRandomMomentsOfTheWritePhase)
{
    const bool junior = GetParam();
    const std::string saved = junior ? "/tmp/power-cut-junior" : "/tmp/power-cut-normal";
    LayCutPackage(junior);
    const std::string before = Snapshot();
    ASSERT_EQ(RunFlashRoad().stage, 0);
    const std::string after = Snapshot();
    RemoveAll(saved);
    ASSERT_EQ(kivo::test::Run("cp -a /pkg/b@ckup " + saved), 0);
    const Timing clean = TimeCleanRun(junior);

    std::mt19937 rng(junior ? 3 : 2);
    const int kTrials = 100;
    int oldFlash = 0, newFlash = 0, unbootable = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        LayCutPackage(junior);
        const auto dir = ReadDirectory();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            FlashRoadHooks hooks;
            hooks.beforeWrite = [&] { (void)!::write(ready[1], "w", 1); };
            RunFlashRoad(false, saved, hooks);
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        const bool writing = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        // Uniform over the write phase as a clean run takes it (the copies of
        // the run before stand in for its own backup).
        const auto cut = std::chrono::duration<double>(
            std::uniform_real_distribution<double>(0, clean.write)(rng));
        std::this_thread::sleep_for(cut);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(writing);
        const std::string now = Snapshot();
        if (now == before)
            ++oldFlash;
        else if (now == after)
            ++newFlash;
        else
            ++unbootable;

        // The next run restores from the copies, whatever the cut left.
        const int n = static_cast<int>(dir.size());
        ASSERT_EQ(UPDTInitPatchInfo(dir.data(), n), 0);
        if (HasNegativeBalance(gPatchTable, gPatchEntryCount)) {
            ASSERT_EQ(ErrUPDTAdjustPartitionSize(gPatchTable, gPatchEntryCount), 0);
        }
        ASSERT_EQ(UPDTRollBack(dir.data(), n), 0);
        ASSERT_TRUE(Snapshot() == before) << "trial " << trial;
    }
    EXPECT_EQ(oldFlash + newFlash + unbootable, kTrials);
    const double share = static_cast<double>(unbootable) / kTrials;
    std::printf("power cut (%s board): %d cuts in the write phase: %d left the old flash, %d the "
                "new one, %d an unbootable one; unbootable for %.0f%% of the write phase, "
                "%.0f%% of the flash road (write phase %.1f ms of %.1f ms)\n",
                junior ? "junior" : "normal", kTrials, oldFlash, newFlash, unbootable,
                100 * share, 100 * share * clean.write / clean.road, 1000 * clean.write,
                1000 * clean.road);
}

INSTANTIATE_TEST_SUITE_P(Boards, FlashPowerCut, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Junior" : "Normal"; });
