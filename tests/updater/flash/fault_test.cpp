// Fault tolerance of the flash road: whatever single fault (or burst of
// faults) strikes the way forward, the run ends either upgraded and verified,
// or rolled back to a flash byte-identical to the one it started from.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "devroot.h"
#include "flash_fixture.h"
#include "platform_fault.h"
#include "updater/lib/state/state.h"

using namespace kivo::test;

namespace {

struct Point {
    std::string kind, device;
    int n;
};

// zImage one block too large (AllLib.tgz gives it one), rd.gz and AllLib.tgz
// moved and rewritten: several chunks per partition, one resize.
void LayPackage()
{
    ResetFlashWorld(TestFlash());
    PutImage("zImage", Bytes(9 * kTestErase, 41));
    PutImage("rd.bin", Bytes(0x5000, 42));
    PutImage("AllLib.tgz", Bytes(0x3000 - 7, 43));
}

constexpr const char* kSaved = "/tmp/flash-walk-backup";

// Faults of these kinds strike inside a write attempt, which is retried.
bool Retried(const Point& p)
{
    return p.device != "/dev/mtd7" && p.kind != "driver";
}

struct Outcome {
    int upgraded = 0, rolledBack = 0, refused = 0;
};

class FlashFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LayPackage();
        before_ = new std::string(Snapshot());
        SetFaultPlan("trace\n");
        const FlashRun r = RunFlashRoad();
        ASSERT_EQ(r.stage, 0);
        after_ = new std::string(Snapshot());
        // Every run starts from this same flash, so the copies this run saved
        // are the ones each run's own backup would make; keeping them spares
        // a dd per partition and run.
        RemoveAll(kSaved);
        ASSERT_EQ(kivo::test::Run(std::string("cp -a /pkg/b@ckup ") + kSaved), 0);
        points_ = new std::vector<Point>;
        std::istringstream trace(ReadFile(PLATFORM_FAULT_TRACE));
        for (std::string kind, dev; trace >> kind >> dev;) {
            int n = 0;
            trace >> n;
            points_->push_back({kind, dev, n});
        }
        SetFaultPlan("");
    }
    static void TearDownTestSuite()
    {
        delete before_;
        delete after_;
        delete points_;
    }

    // One run under plan; checks it ended upgraded or restored.
    static void RunWith(const std::string& plan, Outcome* out)
    {
        SCOPED_TRACE(plan);
        LayPackage();
        SetFaultPlan(plan);
        const FlashRun r = RunFlashRoad(true, kSaved);
        const bool fired = !FiredFaults().empty();
        SetFaultPlan("");
        EXPECT_TRUE(fired) << "the plan never struck";
        const std::string now = Snapshot();
        if (r.stage == 0) {
            EXPECT_TRUE(now == *after_) << "ended as success, but the flash is not the upgraded one";
            ++out->upgraded;
        } else if (r.stage == 4) {
            EXPECT_EQ(r.rollback, 0);
            EXPECT_TRUE(now == *before_) << "rolled back, but the flash differs from before";
            ++out->rolledBack;
        } else {
            EXPECT_TRUE(now == *before_) << "refused, yet the flash changed";
            ++out->refused;
        }
    }

    static std::string* before_;
    static std::string* after_;
    static std::vector<Point>* points_;
};

std::string* FlashFaults::before_;
std::string* FlashFaults::after_;
std::vector<Point>* FlashFaults::points_;

}  // namespace

TEST_F(FlashFaults, EveryFaultPointOfTheRun)
{
    ASSERT_GT(points_->size(), 20u);
    std::set<std::string> kinds, devices;
    Outcome o;
    int runs = 0;
    for (const auto& p : *points_) {
        kinds.insert(p.kind);
        devices.insert(p.device);
        // A burst of 1, 2 or 3 fails the first, the first two, or all three
        // attempts of the row the event belongs to.
        for (int burst = 1; burst <= (Retried(p) ? 3 : 1); ++burst) {
            RunWith("fail " + p.kind + " " + p.device + " " + std::to_string(p.n) + " " +
                        std::to_string(burst) + "\n",
                    &o);
            ++runs;
        }
        if (p.kind == "write") {
            RunWith("flip " + p.device + " " + std::to_string(p.n) + " 5\n", &o);
            ++runs;
        }
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"open", "read", "write", "erase", "info", "lock", "driver"}));
    EXPECT_EQ(devices, (std::set<std::string>{"/dev/mtd1", "/dev/mtd2", "/dev/mtd3", "/dev/mtd7"}));
    EXPECT_GT(o.upgraded, 0);
    EXPECT_GT(o.rolledBack, 0);
    EXPECT_GT(o.refused, 0);
    std::printf("fault walk: %zu fault points, %d runs: %d upgraded, %d rolled back, %d refused "
                "before writing\n",
                points_->size(), runs, o.upgraded, o.rolledBack, o.refused);
}

TEST_F(FlashFaults, RandomPlans)
{
    std::mt19937 rng(20261215);
    Outcome o;
    const int kPlans = 200;
    for (int i = 0; i < kPlans; ++i) {
        std::string plan;
        const int directives = 1 + static_cast<int>(rng() % 3);
        for (int d = 0; d < directives; ++d) {
            // Mostly the write phase: a fault in the directory read only refuses.
            const Point* pp = &(*points_)[rng() % points_->size()];
            while (pp->device == "/dev/mtd7" && pp->kind != "driver" && rng() % 8 != 0)
                pp = &(*points_)[rng() % points_->size()];
            const Point& p = *pp;
            if (p.kind == "write" && rng() % 3 == 0)
                plan += "flip " + p.device + " " + std::to_string(p.n) + " " +
                        std::to_string(rng() % 16384) + "\n";
            else
                plan += "fail " + p.kind + " " + p.device + " " + std::to_string(p.n) + " " +
                        std::to_string(1 + rng() % 4) + "\n";
        }
        RunWith(plan, &o);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(o.upgraded + o.rolledBack + o.refused, kPlans);
    std::printf("random plans: %d: %d upgraded, %d rolled back, %d refused before writing\n", kPlans,
                o.upgraded, o.rolledBack, o.refused);
}

TEST_F(FlashFaults, KilledMidWriteIsRestoredFromTheBackup)
{
    // Bytes written before the kill: inside zImage, inside rd.gz, inside AllLib.tgz.
    for (unsigned long long killAt : {20000ull, 9 * kTestErase + 0x2800ull,
                                      9 * kTestErase + 0x5000ull + 0x1000ull}) {
        SCOPED_TRACE(killAt);
        LayPackage();
        const auto before = ReadDirectory();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SetFaultPlan("kill " + std::to_string(killAt) + "\n");
            RunFlashRoad(false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        SetFaultPlan("");
        EXPECT_NE(Snapshot(), *before_);
        // The next run knows the plan again and restores from "b@ckup".
        const int n = static_cast<int>(before.size());
        ASSERT_EQ(UPDTInitPatchInfo(before.data(), n), 0);
        if (HasNegativeBalance(gPatchTable, gPatchEntryCount))
            ASSERT_EQ(ErrUPDTAdjustPartitionSize(gPatchTable, gPatchEntryCount), 0);
        EXPECT_EQ(UPDTRollBack(before.data(), n), 0);
        EXPECT_TRUE(Snapshot() == *before_);
    }
}
