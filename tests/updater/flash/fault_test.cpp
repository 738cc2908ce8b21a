// Fault tolerance of the flash road, rollback included, on both boards:
// whatever fault (or burst of faults) strikes a flash request, the run ends
// either upgraded and verified, or with a flash byte-identical to the one it
// started from. Only a request that fails for good may leave it otherwise,
// and the walk names each such plan.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

std::vector<Point> ParseTrace(const std::string& text)
{
    std::vector<Point> points;
    std::istringstream trace(text);
    for (std::string kind, dev; trace >> kind >> dev;) {
        int n = 0;
        trace >> n;
        points.push_back({kind, dev, n});
    }
    return points;
}

// One board's package: the kernel one block too large (a neighbour gives it
// one), the root image moved and rewritten, several chunks per partition.
struct Board {
    bool junior;
    const char* name;
    const char* lastDevice;  // the device of the last row written
};
const Board kBoards[] = {{false, "normal", "/dev/mtd3"}, {true, "junior", "/dev/mtd2"}};

void LayPackage(const Board& b)
{
    ResetFlashWorld(TestFlash(b.junior), b.junior);
    PutImage("zImage", Bytes(9 * kTestErase, 41));
    PutImage("rd.bin", Bytes(0x5000, 42));
    if (!b.junior)
        PutImage("AllLib.tgz", Bytes(0x3000 - 7, 43));
}

struct Outcome {
    int upgraded = 0, restored = 0, refused = 0, bricked = 0;
    std::vector<std::string> lost;  // the plans that left the flash unbootable
    int Runs() const { return upgraded + restored + refused + bricked; }
};

// The flash of a board before and after a clean run, the copies that run
// saved, and every request the run and a rollback make.
class Walk {
public:
    explicit Walk(const Board& b) : board_(b), saved_(std::string("/tmp/flash-walk-") + b.name) {}

    void Prepare()
    {
        LayPackage(board_);
        before_ = Snapshot();
        ASSERT_EQ(RunFlashRoad().stage, 0);
        after_ = Snapshot();
        // Every run starts from this same flash, so the copies this run saved
        // are the ones each run's own backup would make: keeping them spares
        // a dd per partition and run.
        RemoveAll(saved_);
        ASSERT_EQ(kivo::test::Run("cp -a /pkg/b@ckup " + saved_), 0);

        // The requests of a run that takes those copies.
        LayPackage(board_);
        SetFaultPlan("trace\n");
        ASSERT_EQ(RunFlashRoad(false, saved_).stage, 0);
        ASSERT_TRUE(Snapshot() == after_);
        forward_ = ParseTrace(ReadFile(PLATFORM_FAULT_TRACE));

        // The last row fails for good: the rollback then restores every row.
        LayPackage(board_);
        SetFaultPlan("trace\n" + ForcedFailure());
        size_t forwardBytes = 0;
        FlashRoadHooks hooks;
        hooks.beforeRollback = [&] { forwardBytes = ReadFile(PLATFORM_FAULT_TRACE).size(); };
        const FlashRun r = RunFlashRoad(false, saved_, hooks);
        ASSERT_EQ(r.stage, 4);
        ASSERT_EQ(r.rollback, 0);
        ASSERT_TRUE(Snapshot() == before_);
        rollback_ = ParseTrace(ReadFile(PLATFORM_FAULT_TRACE).substr(forwardBytes));
        SetFaultPlan("");
        ASSERT_GT(forward_.size(), 20u);
        ASSERT_GT(rollback_.size(), 10u);
    }

    std::string ForcedFailure() const
    {
        return std::string("fail write ") + board_.lastDevice + " 1 0\n";
    }

    // One run under plan: upgraded, restored, refused, or (only with a
    // request failing for good) lost, which is counted and named.
    void RunWith(const std::string& plan, bool forGood, Outcome* out, bool mustStrike = true) const
    {
        SCOPED_TRACE(plan);
        LayPackage(board_);
        SetFaultPlan(plan);
        const FlashRun r = RunFlashRoad(false, saved_);
        const bool fired = !FiredFaults().empty();
        SetFaultPlan("");
        EXPECT_TRUE(fired || !mustStrike) << "the plan never struck";
        const std::string now = Snapshot();
        if (now == after_) {
            EXPECT_EQ(r.stage, 0) << "upgraded, yet the run reports a failure";
            ++out->upgraded;
        } else if (now == before_) {
            EXPECT_NE(r.stage, 0) << "reported as success, but the flash is the old one";
            ++(r.stage == 4 ? out->restored : out->refused);
        } else {
            EXPECT_NE(r.stage, 0) << "reported as success, but the flash is neither old nor new";
            EXPECT_NE(r.rollback, 0) << "the rollback reported success, but the flash differs";
            EXPECT_TRUE(forGood) << "no request failed for good, yet the flash is lost";
            ++out->bricked;
            std::string named = plan.substr(0, plan.size() - 1);
            for (char& c : named)
                c = c == '\n' ? ';' : c;
            // After a reboot the driver takes the extents from the directory again.
            if (now.substr(now.find("\n", now.rfind("window ")) + 1) ==
                before_.substr(before_.find("\n", before_.rfind("window ")) + 1))
                named += " (the bytes are the old ones; only the driver's extents differ)";
            out->lost.push_back(named);
        }
    }

    const Board& board() const { return board_; }
    const std::vector<Point>& forward() const { return forward_; }
    const std::vector<Point>& rollback() const { return rollback_; }

private:
    Board board_;
    std::string saved_;
    std::string before_, after_;
    std::vector<Point> forward_, rollback_;
};

std::string Fail(const Point& p, int count)
{
    return "fail " + p.kind + " " + p.device + " " + std::to_string(p.n) + " " +
           std::to_string(count) + "\n";
}

void Report(const char* what, const Board& b, const Outcome& o)
{
    std::printf("%s (%s board): %d runs: %d upgraded, %d restored, %d refused before writing, "
                "%d lost\n",
                what, b.name, o.Runs(), o.upgraded, o.restored, o.refused, o.bricked);
    for (const auto& plan : o.lost)
        std::printf("  lost, a request failing for good: %s\n", plan.c_str());
}

class FlashFaults : public ::testing::TestWithParam<Board> {};

}  // namespace

TEST_P(FlashFaults, EveryRequestFailedOnceTwiceThriceAndForGood)
{
    Walk walk(GetParam());
    walk.Prepare();
    if (HasFatalFailure())
        return;
    std::set<std::string> kinds;
    Outcome o;
    // The run's own requests; then the rollback's, with the run made to fail.
    for (const auto& p : walk.forward()) {
        kinds.insert(p.kind);
        for (int count : {1, 2, 3, 0})
            walk.RunWith(Fail(p, count), count == 0, &o);
        if (p.kind == "write")
            walk.RunWith("flip " + p.device + " " + std::to_string(p.n) + " 5\n", false, &o);
        if (HasFatalFailure())
            return;
    }
    const std::string forced = walk.ForcedFailure();
    for (const auto& p : walk.rollback()) {
        for (int count : {1, 2, 3, 0})
            walk.RunWith(forced + Fail(p, count), count == 0, &o);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"open", "read", "write", "erase", "info", "lock", "driver"}));
    EXPECT_GT(o.upgraded, 0);
    EXPECT_GT(o.restored, 0);
    std::printf("fault walk (%s board): %zu requests of the run, %zu of the rollback\n",
                GetParam().name, walk.forward().size(), walk.rollback().size());
    Report("fault walk", GetParam(), o);
}

// Plans of up to three faults anywhere in the run or its rollback, each a
// burst of one to four failures: none may lose the flash. KIVO_FAULT_PLANS
// sets how many (make soak runs 10,000).
TEST(FlashFaultPlans, RandomPlansOnBothBoards)
{
    const char* env = std::getenv("KIVO_FAULT_PLANS");
    const int plans = env ? std::atoi(env) : 500;
    std::vector<Walk> walks;
    for (const auto& b : kBoards) {
        walks.emplace_back(b);
        walks.back().Prepare();
        if (HasFatalFailure())
            return;
    }
    std::mt19937 rng(20261215);
    Outcome total;
    for (int i = 0; i < plans; ++i) {
        const Walk& walk = walks[static_cast<size_t>(i) % walks.size()];
        std::string plan;
        // Half the plans make the run fail first, so that more faults meet the rollback.
        if (rng() % 2 == 0)
            plan += Fail({"write", walk.board().lastDevice, 1 + static_cast<int>(rng() % 2)}, 3);
        const int directives = 1 + static_cast<int>(rng() % 3);
        for (int d = 0; d < directives; ++d) {
            const auto& from = rng() % 3 == 0 ? walk.rollback() : walk.forward();
            const Point& p = from[rng() % from.size()];
            if (p.kind == "write" && rng() % 3 == 0)
                plan += "flip " + p.device + " " + std::to_string(p.n) + " " +
                        std::to_string(rng() % 16384) + "\n";
            else
                plan += Fail(p, 1 + static_cast<int>(rng() % 4));
        }
        walk.RunWith(plan, false, &total, false);
        if (HasFatalFailure())
            return;
    }
    std::printf("%d plans, %d upgraded, %d restored, %d bricked\n", total.Runs(), total.upgraded,
                total.restored + total.refused, total.bricked);
    EXPECT_EQ(total.Runs(), plans);
    EXPECT_EQ(total.bricked, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, FlashFaults, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlashKill, KilledMidWriteIsRestoredFromTheBackup)
{
    const Board& board = kBoards[0];
    LayPackage(board);
    const std::string before = Snapshot();
    // Bytes written before the kill: inside zImage, inside rd.gz, inside AllLib.tgz.
    for (unsigned long long killAt : {20000ull, 9 * kTestErase + 0x2800ull,
                                      9 * kTestErase + 0x5000ull + 0x1000ull}) {
        SCOPED_TRACE(killAt);
        LayPackage(board);
        const auto dir = ReadDirectory();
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
        EXPECT_NE(Snapshot(), before);
        // The next run knows the plan again and restores from "b@ckup".
        const int n = static_cast<int>(dir.size());
        ASSERT_EQ(UPDTInitPatchInfo(dir.data(), n), 0);
        if (HasNegativeBalance(gPatchTable, gPatchEntryCount)) {
            ASSERT_EQ(ErrUPDTAdjustPartitionSize(gPatchTable, gPatchEntryCount), 0);
        }
        EXPECT_EQ(UPDTRollBack(dir.data(), n), 0);
        EXPECT_TRUE(Snapshot() == before);
    }
}
