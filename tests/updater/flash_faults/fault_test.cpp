// Fault tolerance of the flash road, rollback included, on both boards:
// whatever fault (or burst of faults) strikes a flash request, a saved copy or
// a restore, the run ends either upgraded and verified, or with a flash
// byte-identical to the one it started from. Only a request that fails for
// good may leave it otherwise, reported by the rollback with the saved copies
// whole; the walk names each such plan.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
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

void LayBoardPackage(const Board& b)
{
    ResetFlashWorld(TestFlash(b.junior), b.junior);
    PutImage("zImage", Bytes(9 * kTestErase, 41));
    PutImage("rd.bin", Bytes(0x5000, 42));
    if (!b.junior)
        PutImage("AllLib.tgz", Bytes(0x3000 - 7, 43));
}

struct Outcome {
    int upgraded = 0, restored = 0, refused = 0, bricked = 0;
    int unstruck = 0;               // plans that fired nothing, not counted as runs
    std::vector<std::string> lost;  // the plans that left the flash unbootable
    int Runs() const { return upgraded + restored + refused + bricked; }
};

// What a run meets besides its fault plan.
struct Extra {
    bool ownBackup = false;  // it saves its own copies, so that the backup's requests count
    FakeDd* dd = nullptr;    // the recording dd, with ddPlan for the restores
    std::string ddPlan;
};

struct Ran {
    int stage = 0;
    bool struck = false;
};

std::string OneLine(std::string plan)
{
    while (!plan.empty() && plan.back() == '\n')
        plan.pop_back();
    for (char& c : plan)
        c = c == '\n' ? ';' : c;
    return plan;
}

// The flash of a board before and after a clean run, the copies that run
// saved, and every request the run, its backup and a rollback make.
class Walk {
public:
    explicit Walk(const Board& b) : board_(b), saved_(std::string("/tmp/flash-walk-") + b.name) {}

    void Prepare()
    {
        // A run that saves its own copies names the backup's requests.
        LayBoardPackage(board_);
        before_ = Snapshot();
        SetFaultPlan("trace\n");
        size_t planned = 0, saved = 0;
        FlashRoadHooks hooks;
        hooks.beforeBackup = [&] { planned = ReadFile(PLATFORM_FAULT_TRACE).size(); };
        hooks.beforeWrite = [&] { saved = ReadFile(PLATFORM_FAULT_TRACE).size(); };
        ASSERT_EQ(RunFlashRoad(true, "", hooks).stage, 0);
        after_ = Snapshot();
        backup_ = ParseTrace(ReadFile(PLATFORM_FAULT_TRACE).substr(planned, saved - planned));
        // Every run starts from this same flash, so the copies this run saved
        // are the ones each run's own backup would make: keeping them spares
        // a dd per partition and run.
        RemoveAll(saved_);
        ASSERT_EQ(kivo::test::Run("cp -a /pkg/b@ckup " + saved_), 0);

        // The requests of a run that takes those copies.
        LayBoardPackage(board_);
        SetFaultPlan("trace\n");
        ASSERT_EQ(RunFlashRoad(false, saved_).stage, 0);
        ASSERT_TRUE(Snapshot() == after_);
        forward_ = ParseTrace(ReadFile(PLATFORM_FAULT_TRACE));

        // The last row fails for good: the rollback then restores every row.
        LayBoardPackage(board_);
        SetFaultPlan("trace\n" + ForcedFailure());
        size_t forwardBytes = 0;
        hooks = {};
        hooks.beforeRollback = [&] { forwardBytes = ReadFile(PLATFORM_FAULT_TRACE).size(); };
        const FlashRun r = RunFlashRoad(false, saved_, hooks);
        ASSERT_EQ(r.stage, 4);
        ASSERT_EQ(r.rollback, 0);
        ASSERT_TRUE(Snapshot() == before_);
        rollback_ = ParseTrace(ReadFile(PLATFORM_FAULT_TRACE).substr(forwardBytes));
        SetFaultPlan("");
        // One dd restores each row the rollback erases.
        for (const auto& p : rollback_)
            if (p.kind == "erase" && std::find(restored_.begin(), restored_.end(), p.device) == restored_.end())
                restored_.push_back(p.device);
        ASSERT_GT(forward_.size(), 20u);
        ASSERT_GE(backup_.size(), 2 * TestFlash(board_.junior).parts.size()) << "an open and a read of each";
        ASSERT_GT(rollback_.size(), 10u);
        ASSERT_EQ(restored_.size(), board_.junior ? 2u : 3u);
    }

    std::string ForcedFailure() const
    {
        return std::string("fail write ") + board_.lastDevice + " 1 0\n";
    }

    // The writes of the last row in one attempt.
    int LastRowWrites() const
    {
        int n = 0;
        for (const auto& p : forward_)
            n += p.kind == "write" && p.device == board_.lastDevice;
        return n;
    }

    // One run under plan: upgraded, restored, refused, or (only with a
    // request failing for good) lost, which is counted and named. A plan that
    // never struck fails the walk unless mustStrike is false; it is then
    // counted apart.
    Ran RunWith(const std::string& plan, bool forGood, Outcome* out, bool mustStrike = true,
                const Extra& extra = {}) const
    {
        SCOPED_TRACE(plan + extra.ddPlan);
        LayBoardPackage(board_);
        SetFaultPlan(plan);
        if (extra.dd)
            extra.dd->Plan(extra.ddPlan);
        const FlashRun r = RunFlashRoad(false, extra.ownBackup ? "" : saved_);
        const bool fired = !FiredFaults().empty() || (extra.dd && !extra.dd->Fired().empty());
        SetFaultPlan("");
        if (extra.dd)
            extra.dd->Plan("");
        if (!fired && !mustStrike) {
            ++out->unstruck;
            return {r.stage, false};
        }
        EXPECT_TRUE(fired) << "the plan never struck";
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
            // What the run keeps must still give the old flash back.
            for (const auto& copy : std::filesystem::directory_iterator(saved_))
                EXPECT_TRUE(ReadFile("/pkg/b@ckup/" + copy.path().filename().string()) ==
                            ReadFile(copy.path().string()))
                    << copy.path().filename() << " is not kept whole";
            ++out->bricked;
            std::string named = OneLine(plan + extra.ddPlan);
            // After a reboot the driver takes the extents from the directory again.
            if (now.substr(now.find("\n", now.rfind("window ")) + 1) ==
                before_.substr(before_.find("\n", before_.rfind("window ")) + 1))
                named += " (the bytes are the old ones; only the driver's extents differ)";
            out->lost.push_back(named);
        }
        return {r.stage, true};
    }

    const Board& board() const { return board_; }
    const std::vector<Point>& forward() const { return forward_; }
    const std::vector<Point>& backup() const { return backup_; }
    const std::vector<Point>& rollback() const { return rollback_; }
    const std::vector<std::string>& restored() const { return restored_; }

private:
    Board board_;
    std::string saved_;
    std::string before_, after_;
    std::vector<Point> forward_, backup_, rollback_;
    std::vector<std::string> restored_;  // the devices the rollback writes, in its order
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
    // The run's own requests; its backup's, with the run saving its own
    // copies; then the rollback's, with the run made to fail.
    for (const auto& p : walk.forward()) {
        kinds.insert(p.kind);
        for (int count : {1, 2, 3, 0})
            walk.RunWith(Fail(p, count), count == 0, &o);
        if (p.kind == "write")
            walk.RunWith("flip " + p.device + " " + std::to_string(p.n) + " 5\n", false, &o);
        if (HasFatalFailure())
            return;
    }
    for (const auto& p : walk.backup()) {
        for (int count : {1, 2, 3, 0})
            walk.RunWith(Fail(p, count), count == 0, &o, true, {true});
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
    // Each restore's dd failing, or writing one wrong byte.
    FakeDd dd;
    for (const auto& device : walk.restored()) {
        for (const char* spoil : {"fail", "byte"}) {
            for (int count : {1, 2, 3, 0})
                walk.RunWith(forced, count == 0, &o, true,
                             {false, &dd, std::string(spoil) + " " + device + " 1 " + std::to_string(count) + "\n"});
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"open", "read", "write", "erase", "info", "lock", "driver"}));
    EXPECT_GT(o.upgraded, 0);
    EXPECT_GT(o.restored, 0);
    EXPECT_GT(o.refused, 0);
    std::printf("fault walk (%s board): %zu requests of the run, %zu of its backup, %zu of the "
                "rollback, %zu restores by dd\n",
                GetParam().name, walk.forward().size(), walk.backup().size(), walk.rollback().size(),
                walk.restored().size());
    Report("fault walk", GetParam(), o);
}

// Plans of up to three faults anywhere in the run, its backup, its rollback
// or the rollback's restores, each a burst of one to four failures: none may
// lose the flash. A plan that fires nothing is counted apart and drawn again.
// KIVO_FAULT_PLANS sets how many strike (make soak runs 10,000),
// KIVO_FAULT_SEED the sequence.
TEST(FlashFaultPlans, RandomPlansOnBothBoards)
{
    const char* env = std::getenv("KIVO_FAULT_PLANS");
    const int plans = env ? std::atoi(env) : 500;
    const char* seedEnv = std::getenv("KIVO_FAULT_SEED");
    const unsigned long seed = seedEnv && *seedEnv ? std::strtoul(seedEnv, nullptr, 10) : 20261215ul;
    std::vector<Walk> walks;
    for (const auto& b : kBoards) {
        walks.emplace_back(b);
        walks.back().Prepare();
        if (HasFatalFailure())
            return;
    }
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    std::vector<Outcome> per(walks.size());
    int struck = 0, draws = 0;
    while (struck < plans && draws < 2 * plans + 100) {
        ++draws;
        const size_t b = static_cast<size_t>(struck) % walks.size();
        const Walk& walk = walks[b];
        std::string plan;
        Extra extra;
        // Half the plans make the run fail first, at one of the last row's
        // writes in each attempt, so that more faults meet the rollback.
        const bool failFirst = rng() % 2 == 0;
        if (failFirst)
            plan += Fail({"write", walk.board().lastDevice,
                          1 + static_cast<int>(rng() % static_cast<unsigned>(walk.LastRowWrites()))},
                         3);
        const int directives = 1 + static_cast<int>(rng() % 3);
        for (int d = 0; d < directives; ++d) {
            const int burst = 1 + static_cast<int>(rng() % 4);
            const unsigned where = rng() % 8;
            if (where == 3) {
                const auto& devices = walk.restored();
                extra.ddPlan += std::string(rng() % 2 ? "byte " : "fail ") + devices[rng() % devices.size()] +
                                " " + std::to_string(1 + rng() % 2) + " " + std::to_string(burst) + "\n";
                continue;
            }
            extra.ownBackup = extra.ownBackup || where == 2;
            const auto& from = where < 2 ? walk.rollback() : where == 2 ? walk.backup() : walk.forward();
            const Point& p = from[rng() % from.size()];
            if (where > 3 && p.kind == "write" && rng() % 3 == 0)
                plan += "flip " + p.device + " " + std::to_string(p.n) + " " +
                        std::to_string(rng() % 16384) + "\n";
            else
                plan += Fail(p, burst);
        }
        // Debian's own dd where no restore is to be spoilt: the stand-in costs a shell a run.
        std::optional<FakeDd> dd;
        if (!extra.ddPlan.empty()) {
            dd.emplace();
            extra.dd = &*dd;
        }
        const Ran ran = walk.RunWith(plan, false, &per[b], false, extra);
        if (HasFatalFailure())
            return;
        if (!ran.struck)
            continue;
        ++struck;
        if (failFirst) {
            EXPECT_NE(ran.stage, 0) << OneLine(plan + extra.ddPlan) << ": the run was to fail first";
        }
    }
    Outcome total;
    for (const Outcome& o : per) {
        total.upgraded += o.upgraded;
        total.restored += o.restored + o.refused;
        total.bricked += o.bricked;
        total.unstruck += o.unstruck;
    }
    std::printf("%d plans of seed %lu, %d upgraded, %d restored, %d bricked; %d more drawn fired "
                "nothing\n",
                total.Runs(), seed, total.upgraded, total.restored, total.bricked, total.unstruck);
    for (size_t b = 0; b < walks.size(); ++b)
        std::printf("  %s board: %d plans, %d upgraded, %d restored, %d refused before writing, "
                    "%d bricked; %d fired nothing\n",
                    kBoards[b].name, per[b].Runs(), per[b].upgraded, per[b].restored, per[b].refused,
                    per[b].bricked, per[b].unstruck);
    EXPECT_EQ(total.Runs(), plans);
    EXPECT_EQ(total.bricked, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, FlashFaults, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlashKill, KilledMidWriteIsRestoredFromTheBackup)
{
    const Board& board = kBoards[0];
    LayBoardPackage(board);
    const std::string before = Snapshot();
    // Bytes written before the kill: inside zImage, inside rd.gz, inside AllLib.tgz.
    for (unsigned long long killAt : {20000ull, 9 * kTestErase + 0x2800ull,
                                      9 * kTestErase + 0x5000ull + 0x1000ull}) {
        SCOPED_TRACE(killAt);
        LayBoardPackage(board);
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
