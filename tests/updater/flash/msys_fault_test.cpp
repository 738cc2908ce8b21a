// Faults on the fixed-block road: each of the driver's requests and each dd
// run of the road failed in turn (a failing dd writes one block first). The
// road must end written and listed as planned, or rolled back to a flash
// byte-identical to the one before it.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "devroot.h"
#include "flash_fixture.h"
#include "platform_fault.h"
#include "updater/lib/state/state.h"

using namespace kivo::test;

namespace {

constexpr uint32_t kMsysFaultUnit = UPDT_MSYS_UNIT_SIZE;

struct Package {
    const char* what;
    void (*lay)();
    std::vector<int> growth; // units each row gains (+) or gives (-)
};
const Package kPackages[] = {
    {"resize",
     [] {
         PutImage("zImage", Bytes(130 * kMsysFaultUnit, 11));
         PutImage("AllLib.tgz", Bytes(100 * kMsysFaultUnit + 5, 12));
     },
     {0, 2, 0, -2, 0, 0, 0, 0}},
    {"no resize",
     [] {
         PutImage("zImage", Bytes(60 * kMsysFaultUnit + 3, 21));
         PutImage("rd.bin", Bytes(2 * kMsysFaultUnit, 22));
     },
     {0, 0, 0, 0, 0, 0, 0, 0}},
};

enum class End { Written, RolledBack, Untouched, Broken };

struct MsysOutcome {
    End end;
    std::string why;
};

// The road from the partition list to the rollback after a failed write.
MsysOutcome RunRoad(const Package& p, FakeDd& dd, const std::string& plan, int ddFail)
{
    const devsim::FlashDescription& board = devsim::FixedBoardFlash();
    ResetFlashWorld(board);
    p.lay();
    const std::string before = Snapshot();
    std::vector<std::string> old;
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i)
        old.push_back(Partition(i));
    SetFaultPlan(plan);
    // A failing dd writes one block first.
    dd.Plan(ddFail > 0 ? "fail * " + std::to_string(ddFail) + "\n" : "");
    auto untouched = [&](const char* stage) {
        return Snapshot() == before ? MsysOutcome{End::Untouched, stage}
                                    : MsysOutcome{End::Broken, std::string(stage) + " changed the flash"};
    };
    std::vector<FIS_IMAGE_DESC> r(UPDT_MSYS_PARTS);
    if (UPDTMSysGetPartitionInfo(r.data()) != UPDT_MSYS_PARTS)
        return untouched("partition list");
    if (UPDTMSysInitPatchInfo(r.data(), UPDT_MSYS_PARTS) != 0)
        return untouched("plan");
    if (UPDTBackupOldPartition(r.data(), UPDT_MSYS_PARTS) != 0)
        return untouched("backup");
    int reformatted = 0;
    if (UPDTMSysDoPatch(r.data(), UPDT_MSYS_PARTS, &reformatted) != 0) {
        DisarmFaults();
        dd.Plan("");
        if (UPDTMSysRollBack(r.data(), UPDT_MSYS_PARTS, reformatted) != 0)
            return {End::Broken, "the rollback failed"};
        return Snapshot() == before ? MsysOutcome{End::RolledBack, ""}
                                    : MsysOutcome{End::Broken, "the rollback left another flash"};
    }
    DisarmFaults();
    // Listed as planned, each row holding its image or what it held.
    std::vector<FIS_IMAGE_DESC> now(UPDT_MSYS_PARTS);
    if (UPDTMSysGetPartitionInfo(now.data()) != UPDT_MSYS_PARTS)
        return {End::Broken, "no partition list after the write"};
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        const uint32_t want = board.parts[i].size + p.growth[i] * static_cast<int>(kMsysFaultUnit);
        if (now[i].size != want)
            return {End::Broken, "partition " + std::to_string(i) + " has the wrong size"};
        const std::string bytes = Partition(i);
        const std::string file = std::string(kTestPackage) + "/" + gPatchTable[i].szFile;
        bool ok = bytes == old[i];
        if (FileExists(file)) {
            const std::string image = ReadFile(file);
            ok = bytes.compare(0, image.size(), image) == 0;
        }
        if (!ok)
            return {End::Broken, "partition " + std::to_string(i) + " holds the wrong bytes"};
    }
    return {End::Written, ""};
}

}  // namespace

TEST(MSysFaults, EveryRequestAndDdRunFailedInTurn)
{
    FakeDd dd;
    for (const Package& p : kPackages) {
        SCOPED_TRACE(p.what);
        // A clean run with the trace on names the points to fail.
        ASSERT_EQ(RunRoad(p, dd, "trace\n", 0).end, End::Written);
        const int ddRuns = dd.Runs();
        std::vector<std::string> plans;
        std::istringstream trace(ReadFile(PLATFORM_FAULT_TRACE));
        // The backup's reads are the directory road's too, and walked there.
        for (std::string kind, dev, n; trace >> kind >> dev >> n;)
            if (dev == "/dev/mtd0" && kind != "read")
                plans.push_back("fail " + kind + " " + dev + " " + n + "\n");
        ASSERT_EQ(plans.size(), p.growth[1] ? 6u : 3u)
            << "the list's open and request, the backup's open, the format's open and two requests";
        int counts[4] = {};
        auto tally = [&](const MsysOutcome& o, const std::string& fault) {
            ++counts[static_cast<int>(o.end)];
            EXPECT_NE(o.end, End::Broken) << fault << ": " << o.why;
        };
        for (const auto& plan : plans)
            tally(RunRoad(p, dd, plan, 0), plan);
        for (int n = 1; n <= ddRuns; ++n)
            tally(RunRoad(p, dd, "", n), "dd run " + std::to_string(n));
        std::printf("fixed-block fault walk (%s): %zu request faults, %d dd faults: %d written, "
                    "%d rolled back, %d stopped before writing, %d broken\n",
                    p.what, plans.size(), ddRuns, counts[0], counts[1], counts[2], counts[3]);
        EXPECT_GT(counts[1], 0) << "some fault must strike the write itself";
    }
}
