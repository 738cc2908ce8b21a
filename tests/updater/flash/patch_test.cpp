// Backup, resize, write, verify and rollback on the simulated flash.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "crash_points.h"
#include "devroot.h"
#include "flash/internal.h"
#include "flash_fixture.h"
#include "kvlib_error.h"
#include "syscall_trace.h"
#include "updater/lib/state/state.h"

using namespace kivo::test;

namespace {

// Runs the updater's erase-block road on a simulated flash with a partition directory, first the
// resize arithmetic by itself, then whole runs with faults, kills and rollbacks. A run reads the
// directory, plans from the images in /pkg, saves the partitions under b@ckup, then writes and
// verifies; a failure at the patch shows as stage 4 and is followed by a rollback from the copies.
// The fixture lays a new flash for each of its tests and keeps a snapshot, which is the measure
// for "nothing changed" and "restored". Globals such as gEraseBlockSize and gIsGroupUpdate steer
// the calls and must be set before them.
class FlashPatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFlashWorld(TestFlash());
        before_ = Snapshot();
    }
    std::string before_;
};

UPDT_PATCH_ENTRY Row(const char* name, const char* file, int balance)
{
    // Zeroed first, so that delta, start and the other fields not set here begin at 0.
    UPDT_PATCH_ENTRY r = {};
    r.szName = name;
    r.szFile = file;
    r.balance = balance;
    r.fneedupdate = balance != 0;
    return r;
}

// The rows of the normal board with the balances given, in blocks of 0x1000
// laid end to end from 0x100000.
std::vector<UPDT_PATCH_ENTRY> Rows(std::initializer_list<int> balances)
{
    static const char* const names[][2] = {
        {"RedBoot", "RedBoot.msys"}, {"zImage", "zImage"},         {"rd.gz", "rd.bin"},
        {"AllLib.tgz", "AllLib.tgz"}, {"vendor", "vendor"},        {"kivocfg", "kivocfg"},
        {"RedBoot Config", "RedBoot Config"}, {"FIS Directory", "FIS Directory"}};
    std::vector<UPDT_PATCH_ENTRY> rows;
    uint32_t start = 0x100000;
    size_t i = 0;
    for (int b : balances) {
        // The names are indexed by position, so a list may hold at most eight balances; a ninth
        // would read past the table.
        UPDT_PATCH_ENTRY r = Row(names[i][0], names[i][1], b);
        r.start = start;
        // Every row has eight blocks whatever its balance, so the next one starts 0x8000 further
        // on: 0x100000, 0x108000 and so on.
        r.size = 8 * 0x1000;
        start += r.size;
        // Cleared again after Row has set it from the balance, so a 1 seen after the resize was
        // put there by the resize.
        r.fneedupdate = 0;
        rows.push_back(r);
        ++i;
    }
    // A zeroed row with a null name follows the others. The tests pass 8 as the count, so it is
    // not one of the rows to be resized.
    rows.push_back({});
    return rows;
}

size_t CountLines(const std::string& text)
{
    size_t n = 0;
    // Adds 1 for a line that holds the text, however often it occurs in that line.
    for (const auto& l : SyslogLines())
        n += l.find(text) != std::string::npos;
    return n;
}

}  // namespace

TEST(FlashResize, DonorsAndShifts)
{
    // The resize turns blocks into bytes with this global. It is set by hand because no plan runs
    // here, and must match the 0x1000 used in Rows.
    gEraseBlockSize = 0x1000;
    // In the first case zImage lacks two blocks. AllLib.tgz gives the first (3 to 2) and, still
    // ahead of rd.gz with 1, the second (2 to 1); vendor and kivocfg have 5 each but are fixed.
    // rd.gz and AllLib.tgz start two blocks later, and because AllLib.tgz is two shorter, vendor
    // stays where it was.
    struct Case {
        const char* what;
        std::vector<UPDT_PATCH_ENTRY> rows;
        std::vector<int> deltas;     // per row
        std::vector<int> shifts;     // start moved by blocks
        std::vector<int> written;    // fneedupdate after
    } cases[] = {
        // The largest balance gives, each time.
        {"example", Rows({0, -2, 1, 3, 5, 5, 1, 1}), {0, 2, 0, -2, 0, 0, 0, 0},
         {0, 0, 2, 2, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0}},
        // Equal donors: the first in the table gives.
        {"equal donors", Rows({0, -1, 2, 2, 0, 0, 0, 0}), {0, 1, -1, 0, 0, 0, 0, 0},
         {0, 0, 1, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0}},
        // The boot loader may grow too; it is never a donor.
        {"boot loader grows", Rows({-1, 0, 4, 1, 0, 0, 0, 0}), {1, 0, -1, 0, 0, 0, 0, 0},
         {0, 1, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The resize works in place, so the rows are copied first to have the old starts and sizes
        // to compare with.
        const auto planned = c.rows;
        ASSERT_EQ(ErrUPDTAdjustPartitionSize(c.rows.data(), 8), 0);
        int sum = 0;
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(c.rows[i].szName);
            EXPECT_EQ(c.rows[i].delta, c.deltas[i]);
            EXPECT_EQ(c.rows[i].start, planned[i].start + c.shifts[i] * 0x1000u);
            // The product is unsigned, so a negative delta wraps and the addition wraps back:
            // 0x8000 + 0xFFFFE000 gives 0x6000 for a delta of -2.
            EXPECT_EQ(c.rows[i].size, planned[i].size + c.deltas[i] * 0x1000u);
            EXPECT_EQ(c.rows[i].fneedupdate, c.written[i]);
            // A balance left below zero would mean an image larger than its partition.
            EXPECT_GE(c.rows[i].balance, 0);
            sum += c.rows[i].delta;
        }
        // Blocks only change hands. Any other sum would leave a gap or push the fixed partitions
        // out of place.
        EXPECT_EQ(sum, 0);
    }
}

TEST(FlashResize, NoDonorLeft)
{
    gEraseBlockSize = 0x1000;
    // In the second case three blocks are needed and the donors have two between them, so the
    // resize has to fail even though it could meet part of the need. In the third there are plenty
    // of donors, but the row in need is a fixed one.
    struct Case {
        const char* what;
        std::vector<UPDT_PATCH_ENTRY> rows;
    } cases[] = {
        // Only fixed partitions and the boot loader have spare blocks.
        {"only fixed and boot loader", Rows({5, -1, 0, 0, 9, 9, 9, 9})},
        {"donors run dry", Rows({0, -3, 1, 1, 0, 0, 0, 0})},
        // A fixed partition that would take blocks it cannot use.
        {"fixed grows", Rows({0, 3, 3, 3, -1, 0, 0, 0})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSyslog();
        EXPECT_EQ(ErrUPDTAdjustPartitionSize(c.rows.data(), 8), -1);
        EXPECT_TRUE(SyslogContains("negative balance"));
    }
}

TEST_F(FlashPatch, ResizeExampleWritesAndRecordsTheNewExtents)
{
    // zImage 10 blocks in 8 (-2), rd.gz 7 in 8 (1), AllLib.tgz 9 in 12 (3).
    const std::string z = Bytes(10 * kTestErase, 21), rd = Bytes(7 * kTestErase, 22),
                      all = Bytes(9 * kTestErase - 5, 23);
    PutImage("zImage", z);
    PutImage("rd.bin", rd);
    PutImage("AllLib.tgz", all);
    // Taken before the run, as these three partitions must come through the resize with the same
    // bytes at the same place.
    const std::string redboot = Partition(0), vendor = Partition(4), cfg = Partition(6);
    const auto r = RunFlashRoad();
    ASSERT_EQ(r.stage, 0);
    EXPECT_TRUE(SyslogContains("NEED RESIZE THE PARTITION"));

    // zImage, rd.gz and AllLib.tgz had 8, 8 and 12 blocks and now have 10, 8 and 10, again 28. So
    // vendor still starts at block 4 + 28 = 32 and the directory entries behind it are unchanged.
    struct Want {
        const char* name;
        uint32_t startBlock, blocks, datalen;
    } want[] = {{"RedBoot", 0, 4, 0x2000},
                {"zImage", 4, 10, static_cast<uint32_t>(z.size())},
                {"rd.gz", 14, 8, static_cast<uint32_t>(rd.size())},
                {"AllLib.tgz", 22, 10, static_cast<uint32_t>(all.size())},
                {"vendor", 32, 2, 0x800},
                {"kivocfg", 34, 2, 0x400},
                {"RedBoot Config", 36, 1, 0x100},
                {"FIS Directory", 37, 1, 0}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.name);
        const auto e = DirEntry(w.name);
        EXPECT_EQ(e.base, kTestBase + w.startBlock * kTestErase);
        EXPECT_EQ(e.size, w.blocks * kTestErase);
        EXPECT_EQ(e.dataLength, w.datalen);
    }
    // Each window holds its image followed by erased flash.
    auto holds = [](int index, const std::string& image, uint32_t blocks) {
        const std::string p = Partition(index);
        EXPECT_EQ(p.size(), blocks * kTestErase);
        EXPECT_EQ(p.substr(0, image.size()), image);
        // Unlike dd on the fixed-block board, this road erases before it writes, so old bytes
        // behind the image would mean that the erase was left out or fell short.
        EXPECT_EQ(p.substr(image.size()), std::string(p.size() - image.size(), '\xFF'));
    };
    holds(1, z, 10);
    holds(2, rd, 8);
    holds(3, all, 10);
    EXPECT_EQ(Partition(0), redboot);
    EXPECT_EQ(Partition(4), vendor);
    EXPECT_EQ(Partition(6), cfg);
    EXPECT_EQ(gDoneBytes, gTotalBytes);
    // Each image's bytes count twice towards the total, and the done count above has to reach
    // exactly that for the progress to end at 100.
    EXPECT_EQ(gTotalBytes, 2 * (z.size() + rd.size() + all.size()));
    EXPECT_EQ(ReadFile("/tmp/update.progress").substr(0, 6), "P:100:");
}

TEST_F(FlashPatch, JuniorBoardMovesBlocksBetweenItsTwoImages)
{
    ResetFlashWorld(TestFlash(true), true);
    // The partition directory is on another device here than on the normal board, where it is
    // /dev/mtd7. Code with a fixed device name would change the wrong partition.
    ASSERT_STREQ(gszDevMtdPartition, "/dev/mtd5");
    const std::string vendor = Partition(3), before = Snapshot();
    // Nine blocks for a partition of eight. The only row that can give one is rd.gz, so it both
    // moves, from block 12 to 13, and shrinks from eight blocks to seven.
    const std::string z = Bytes(9 * kTestErase, 36);
    PutImage("zImage", z);
    ASSERT_EQ(RunFlashRoad().stage, 0);
    EXPECT_EQ(DirEntry("zImage").size, 9 * kTestErase);
    EXPECT_EQ(DirEntry("rd.gz").base, kTestBase + 13 * kTestErase);
    EXPECT_EQ(DirEntry("rd.gz").size, 7 * kTestErase);
    EXPECT_EQ(Partition(1).substr(0, z.size()), z);
    EXPECT_EQ(Partition(3), vendor);
    // The same package with its write failing comes back to the old flash.
    ResetFlashWorld(TestFlash(true), true);
    PutImage("zImage", z);
    // The count 0 sets no end to the fault, so trying again does not help. It strikes rd.gz, which
    // has no image in the package but must be written because it has moved.
    SetFaultPlan("fail write /dev/mtd2 1 0\n");
    const auto r = RunFlashRoad();
    EXPECT_EQ(r.stage, 4);
    EXPECT_EQ(r.rollback, 0);
    // The snapshot is from the first flash of this test. It still serves, as the second was built
    // from the same description.
    EXPECT_TRUE(Snapshot() == before);
}

TEST_F(FlashPatch, MovedPartitionWithoutImageIsWrittenFromItsBackup)
{
    // zImage grows by one block; rd.gz is not in the package but moves.
    const std::string rdOld = Partition(2).substr(0, 0x5000);
    PutImage("zImage", Bytes(9 * kTestErase, 24));
    const auto r = RunFlashRoad();
    ASSERT_EQ(r.stage, 0);
    const auto e = DirEntry("rd.gz");
    EXPECT_EQ(e.base, kTestBase + 13 * kTestErase);
    // The data length stays that of the old contents, although the copy it was written from holds
    // the whole partition.
    EXPECT_EQ(e.dataLength, 0x5000u);
    EXPECT_EQ(Partition(2).substr(0, 0x5000), rdOld);
    // The missing block comes from AllLib.tgz, twelve blocks down to eleven, so rd.gz moves
    // without a change of size.
    EXPECT_EQ(DirEntry("AllLib.tgz").size, 11 * kTestErase);
}

TEST_F(FlashPatch, MoveWithoutBackupIsRefusedBeforeErasing)
{
    PutImage("zImage", Bytes(9 * kTestErase, 24));
    // The package is the same as in the test above; this flag alone makes the difference, as no
    // copy of rd.gz is there to write it from.
    gIsGroupUpdate = 1;
    const auto r = RunFlashRoad();
    EXPECT_EQ(r.stage, 4);
    EXPECT_TRUE(SyslogContains("[rd.gz] moves but neither the package nor a backup holds it"));
    // Once zImage had grown over the old start of rd.gz, its bytes would be lost, so the flash
    // must be unchanged at this point.
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(FlashPatch, NoDonorFailsBeforeAnythingIsWritten)
{
    // rd.gz and AllLib.tgz images fill their partitions: nothing to give.
    PutImage("zImage", Bytes(9 * kTestErase, 25));
    PutImage("rd.bin", Bytes(8 * kTestErase, 26));
    PutImage("AllLib.tgz", Bytes(12 * kTestErase, 27));
    // zImage needs nine blocks of eight, and the two possible donors have a balance of 0, so the
    // resize finds nobody to take the block from.
    const auto r = RunFlashRoad();
    EXPECT_EQ(r.stage, 4);
    EXPECT_TRUE(SyslogContains("negative balance"));
    EXPECT_TRUE(SyslogContains("fail to resize"));
    EXPECT_EQ(r.rollback, 0); // nothing planned was touched; restoring keeps it as it was
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(FlashPatch, BackupHoldsEveryPartitionPrivately)
{
    const auto entries = ReadDirectory();
    ASSERT_EQ(UPDTBackupOldPartition(entries.data(), static_cast<int>(entries.size())), 0);
    struct stat st;
    ASSERT_EQ(::stat("/pkg/b@ckup", &st), 0);
    // Only the owner may enter the folder, since the copies hold whole partitions, settings
    // included.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ReadFile("/pkg/b@ckup/mtd_" + updt::flash::EntryName(entries[i])), Partition(i))
            << i;
    // The saved copies take the progress to 65, and the write phase goes on from there.
    EXPECT_EQ(ReadFile("/tmp/update.progress").substr(0, 5), "P:65:");
}

TEST_F(FlashPatch, SavedCopiesAreOnDiskBeforeTheWritePhase)
{
    PutImage("zImage", Bytes(0x6000, 27));
    const auto entries = ReadDirectory();
    const int n = static_cast<int>(entries.size());
    ASSERT_EQ(UPDTInitPatchInfo(entries.data(), n), 0);
    // Started after the plan and stopped right after the backup, so the calls it holds were made
    // by the backup.
    SyscallTrace trace("fsync");
    ASSERT_TRUE(trace.ok());
    ASSERT_EQ(UPDTBackupOldPartition(entries.data(), n), 0);
    std::string synced;
    for (const auto& call : trace.Stop())
        synced += call + "\n";
    // Synced before they take the name the rollback reads them by.
    for (const auto& e : entries) {
        const std::string copy = "</pkg/b@ckup.new/mtd_" + std::string(e.name) + ">";
        EXPECT_NE(synced.find(copy), std::string::npos) << copy << " not synced:\n" << synced;
    }
    // The files' own syncs do not cover their names. The folder is synced for the entries in it,
    // and /pkg for the folder's change of name.
    EXPECT_NE(synced.find("</pkg/b@ckup.new>"), std::string::npos) << synced;
    EXPECT_NE(synced.find("</pkg>"), std::string::npos) << synced;
    EXPECT_TRUE(FileExists("/pkg/b@ckup/mtd_zImage"));
    EXPECT_FALSE(FileExists("/pkg/b@ckup.new"));
}

TEST_F(FlashPatch, SavedCopiesAreReadBackThroughTheFlash)
{
    FakeDd dd;
    // A fault line gives the first call to strike and how many in a row, with 0 for no end. A
    // spoilt byte leaves dd reporting success, so only reading the copy back can find it; one or
    // two bad runs are made good by saving again, an endless fault is not.
    const struct {
        const char* ddPlan;
        const char* faults;
        bool saved;
    } cases[] = {
        {"byte */mtd_zImage 1 1\n", "", true},  // saved again
        {"byte */mtd_zImage 1 0\n", "", false},
        {"fail */mtd_zImage 1 2\n", "", true},
        {"", "fail read /dev/mtd1 1 2\n", true},  // the reads of the check ride it out
        {"", "fail open /dev/mtd3 1 0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ddPlan) + c.faults);
        ResetFlashWorld(TestFlash());
        const auto entries = ReadDirectory();
        dd.Plan(c.ddPlan);
        SetFaultPlan(c.faults);
        const int rc = UPDTBackupOldPartition(entries.data(), static_cast<int>(entries.size()));
        // At least one planned fault must have struck. Otherwise a pattern that matches nothing
        // would let the case pass untested.
        EXPECT_FALSE(dd.Fired().empty() && FiredFaults().empty());
        // The faults are taken off before the snapshot, which reads the same devices.
        SetFaultPlan("");
        EXPECT_TRUE(Snapshot() == before_);
        if (c.saved) {
            EXPECT_EQ(rc, 0);
            for (int i = 0; i < 8; ++i)
                EXPECT_TRUE(ReadFile("/pkg/b@ckup/mtd_" + updt::flash::EntryName(entries[i])) == Partition(i)) << i;
        } else {
            EXPECT_EQ(rc, -1);
        }
    }
}

TEST_F(FlashPatch, AnEarlierRunsCopiesStayUntilTheNewOnesAreSaved)
{
    FakeDd dd;
    const auto entries = ReadDirectory();
    const int n = static_cast<int>(entries.size());
    auto copy = [&](int i) { return "/pkg/b@ckup/mtd_" + updt::flash::EntryName(entries[i]); };
    for (int i = 0; i < n; ++i)
        WriteFile(copy(i), "earlier copy " + std::to_string(i));
    // The third copy cannot be made: this run stops at its backup.
    dd.Plan("fail */mtd_rd.gz 1 0\n");
    EXPECT_EQ(UPDTBackupOldPartition(entries.data(), n), -1);
    // Two new copies had been made by then. If they had gone straight into b@ckup, the folder
    // would now hold a mixture of two runs.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(ReadFile(copy(i)), "earlier copy " + std::to_string(i)) << i;
    // The next one saves its own, and only then lets the earlier ones go.
    dd.Plan("");
    EXPECT_EQ(UPDTBackupOldPartition(entries.data(), n), 0);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(ReadFile(copy(i)) == Partition(i)) << i;
    EXPECT_FALSE(FileExists("/pkg/b@ckup.new"));
    // Neither the folder for new copies nor the one for the set put aside may stay behind after a
    // backup that succeeded.
    EXPECT_FALSE(FileExists("/pkg/b@ckup.old"));
}

TEST_F(FlashPatch, KilledAtAnyNameChangeTheBackupLeavesAWholeSetOfCopies)
{
    HoldToPowerCuts();
    const auto entries = ReadDirectory();
    const int n = static_cast<int>(entries.size());
    std::vector<std::string> earlier, fresh;
    for (int i = 0; i < n; ++i) {
        earlier.push_back("earlier copy " + std::to_string(i));
        fresh.push_back(Partition(i));
    }
    // True only if all n copies are there with the bytes of the given set; one missing or foreign
    // file makes the set useless for a rollback.
    auto holds = [&](const std::string& folder, const std::vector<std::string>& set) {
        for (int i = 0; i < n; ++i) {
            const std::string copy = folder + "/mtd_" + updt::flash::EntryName(entries[i]);
            if (!FileExists(copy) || ReadFile(copy) != set[i])
                return false;
        }
        return true;
    };
    // Writes the first upTo copies of a set, so a count below n gives the folder of a run that was
    // stopped midway.
    auto lay = [&](const std::string& folder, const std::vector<std::string>& set, int upTo) {
        for (int i = 0; i < upTo; ++i)
            WriteFile(folder + "/mtd_" + updt::flash::EntryName(entries[i]), set[i]);
    };
    const struct {
        const char* what;
        std::function<void()> earlierRun;
    } cases[] = {
        {"an earlier run's b@ckup", [&] { lay("/pkg/b@ckup", earlier, n); }},
        {"copies an earlier run had set aside when it was killed",
         [&] {
             lay("/pkg/b@ckup.old", earlier, n);
             lay("/pkg/b@ckup.new", fresh, n);
         }},
        {"copies an earlier run was still making", [&] {
             lay("/pkg/b@ckup", earlier, n);
             lay("/pkg/b@ckup.new", fresh, 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto prepare = [&] {
            // All three folders are cleared, because the run before may have ended with any of
            // them in place.
            for (const char* dir : {"/pkg/b@ckup", "/pkg/b@ckup.new", "/pkg/b@ckup.old"})
                RemoveAll(dir);
            c.earlierRun();
        };
        // Turned into an exit code, since the sweep runs it as a process that can be killed and 0
        // has to mean success.
        const auto backup = [&] { return UPDTBackupOldPartition(entries.data(), n) == 0 ? 0 : 1; };
        const int swept = SweepCrashPoints(prepare, backup, [&](int k, const CrashRun& run) {
            SCOPED_TRACE("killed before name change " + std::to_string(k) + ": " + run.at);
            if (run.killed) {
                EXPECT_TRUE(holds("/pkg/b@ckup", earlier) || holds("/pkg/b@ckup", fresh) ||
                            (!FileExists("/pkg/b@ckup") && holds("/pkg/b@ckup.old", earlier)))
                    << "no whole set of copies";
                // The next run finds its way from there.
                EXPECT_EQ(backup(), 0);
            } else {
                EXPECT_EQ(run.exitCode, 0);
            }
            // Reached after a kill and a second run as well as after a run that went through, so
            // both have to end in the same state.
            EXPECT_TRUE(holds("/pkg/b@ckup", fresh));
            EXPECT_FALSE(FileExists("/pkg/b@ckup.new"));
            EXPECT_FALSE(FileExists("/pkg/b@ckup.old"));
        });
        // Guards against a sweep that finds no name change to stop at and so checks nothing.
        EXPECT_GE(swept, 2);
    }
}

TEST_F(FlashPatch, EveryRestoreIsReadBackBeforeItCounts)
{
    FakeDd dd;
    // A walk over the rows tries each restore three times. With two bad runs the third attempt
    // succeeds; with three the first walk gives the row up and the next walk restores it; with no
    // end to the faults the row stays unrestored.
    const struct {
        const char* ddPlan;
        bool restored;
    } cases[] = {
        {"byte /dev/mtd1 1 1\n", true},  // written again
        {"byte /dev/mtd1 1 2\n", true},
        {"byte /dev/mtd1 1 3\n", true},  // by the next walk over the rows
        {"fail /dev/mtd1 1 3\n", true},
        {"byte /dev/mtd1 1 0\n", false},
        {"fail /dev/mtd1 1 0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ddPlan);
        ResetFlashWorld(TestFlash());
        PutImage("zImage", Bytes(0x6000, 38));
        PutImage("rd.bin", Bytes(0x5000, 39));
        const std::string rd = Partition(2);
        // This fault makes the forward run fail on rd.gz, after zImage has been written, so the
        // rollback has both rows to restore. The dd plan then strikes the restore of zImage.
        SetFaultPlan("fail write /dev/mtd2 1 0\n");
        dd.Plan(c.ddPlan);
        const auto r = RunFlashRoad();
        EXPECT_EQ(r.stage, 4);
        EXPECT_FALSE(dd.Fired().empty());
        if (c.restored) {
            EXPECT_EQ(r.rollback, 0);
            EXPECT_TRUE(Snapshot() == before_);
        } else {
            // The row the restore never got right is reported and its copy kept;
            // the other is restored.
            EXPECT_EQ(r.rollback, -1);
            EXPECT_TRUE(SyslogContains("[zImage] could not be restored"));
            EXPECT_TRUE(FileExists("/pkg/b@ckup/mtd_zImage"));
            // A row that cannot be restored must not keep the rollback from the rows after it.
            EXPECT_TRUE(Partition(2) == rd);
        }
    }
}

TEST_F(FlashPatch, VerifyFailingTwiceThenSucceeding)
{
    const std::string z = Bytes(0x6000, 28);
    PutImage("zImage", z);
    // Writes of 16 KiB: two per attempt; the first of attempts 0 and 1 is spoilt.
    SetFaultPlan("flip /dev/mtd1 1 7\nflip /dev/mtd1 3 9000\n");
    const auto r = RunFlashRoad();
    ASSERT_EQ(r.stage, 0);
    // Both flips must have struck, one in each of the first two attempts: writes 1 and 2 belong to
    // attempt 0, writes 3 and 4 to attempt 1.
    EXPECT_EQ(FiredFaults().size(), 2u);
    for (int a = 0; a < 3; ++a)
        EXPECT_TRUE(SyslogContains("Try to Verify MTD Partition(/dev/mtd1), [" + std::to_string(a) + "/3]"));
    // A flipped byte is not reported by the write itself, so these two lines show that reading
    // back found it. The third attempt adds none.
    EXPECT_EQ(CountLines("differ in the chunk at offset"), 2u);
    EXPECT_EQ(Partition(1).substr(0, z.size()), z);
    SetFaultPlan("");
}

TEST_F(FlashPatch, ThreeFailuresOnTheSecondRowRollBackBoth)
{
    PutImage("zImage", Bytes(0x6000, 29));
    PutImage("rd.bin", Bytes(0x5000, 30));
    SetFaultPlan("fail write /dev/mtd2 1 0\n");
    const auto r = RunFlashRoad();
    EXPECT_EQ(r.stage, 4);
    EXPECT_TRUE(SyslogContains("Try to Update [/dev/mtd2] 3 counts failed"));
    // zImage was complete when rd.gz failed. It is rolled back too, because a new kernel beside an
    // old root image is not a state to leave behind.
    EXPECT_TRUE(SyslogContains("Finish updating [zImage]"));
    EXPECT_EQ(r.rollback, 0);
    EXPECT_EQ(Snapshot(), before_);
    EXPECT_TRUE(SyslogContains("KIVOMTDErasePartition(/dev/mtd1)"));
    EXPECT_TRUE(SyslogContains("KIVOMTDErasePartition(/dev/mtd2)"));
}

TEST_F(FlashPatch, RollbackWithoutABackupFileLeavesThatRowAndRestoresTheRest)
{
    PutImage("zImage", Bytes(0x6000, 31));
    PutImage("rd.bin", Bytes(0x5000, 32));
    PutImage("AllLib.tgz", Bytes(0x5000, 33));
    // Three failed erases use up the attempts on AllLib.tgz, so the patch stops there with zImage
    // and rd.gz already written.
    SetFaultPlan("fail erase /dev/mtd3 1 3\n");
    const std::string zBefore = Partition(1), allBefore = Partition(3);
    const auto entries = ReadDirectory();
    const int n = static_cast<int>(entries.size());
    // The steps are called one by one here, so that a copy can be removed between the failed patch
    // and the rollback.
    ASSERT_EQ(UPDTInitPatchInfo(entries.data(), n), 0);
    ASSERT_EQ(UPDTBackupOldPartition(entries.data(), n), 0);
    ASSERT_EQ(UPDTDoPatch(entries.data(), n), -1);
    SetFaultPlan("");
    const std::string zWritten = Partition(1), rdWritten = Partition(2);
    ::unlink("/pkg/b@ckup/mtd_rd.gz");
    // The result is -1 although the other rows are restored: it tells that the flash as a whole is
    // not back.
    EXPECT_EQ(UPDTRollBack(entries.data(), n), -1);
    EXPECT_TRUE(SyslogContains("no backup of [rd.gz] to restore from"));
    // rd.gz keeps what it holds, never erased; the rows around it are restored.
    EXPECT_EQ(Partition(1), zBefore);
    // Shows that the patch had changed zImage, so the match above is the work of the rollback.
    EXPECT_NE(zWritten, zBefore);
    EXPECT_EQ(Partition(2), rdWritten);
    EXPECT_EQ(Partition(3), allBefore);
    // The log is not cleared before the rollback, so this check holds only as long as the forward
    // run does not log this line itself. Erasing first and then finding no copy would have lost
    // the new image as well.
    EXPECT_FALSE(SyslogContains("KIVOMTDErasePartition(/dev/mtd2)"));
    EXPECT_TRUE(SyslogContains("KIVOMTDErasePartition(/dev/mtd3)"));
}

TEST_F(FlashPatch, RollbackRidesOutBurstsOfFaultsOnEveryRequest)
{
    PutImage("zImage", Bytes(0x6000, 36));
    PutImage("rd.bin", Bytes(0x5000, 37));
    // The forward run fails on rd.gz; then each request of the rollback
    // meets a burst of faults longer than one row's attempts.
    const char* bursts[] = {
        "fail driver /dev/mtd1 2 4\n",  // the extent back
        "fail erase /dev/mtd1 2 4\n",
        "fail lock /dev/mtd1 2 4\n",
        "fail driver /dev/mtd7 2 5\n",  // the directory entries
        "fail open /dev/mtd7 7 5\n",  // after the directory's, the check's, the plan's, the backup's and zImage's
    };
    for (const char* burst : bursts) {
        SCOPED_TRACE(burst);
        // Each burst gets a new flash, and with it the images have to be laid again.
        ResetFlashWorld(TestFlash());
        PutImage("zImage", Bytes(0x6000, 36));
        PutImage("rd.bin", Bytes(0x5000, 37));
        SetFaultPlan(std::string("fail write /dev/mtd2 1 0\n") + burst);
        const auto r = RunFlashRoad(false);
        EXPECT_EQ(r.stage, 4);
        EXPECT_EQ(r.rollback, 0);
        EXPECT_FALSE(FiredFaults().empty());
        SetFaultPlan("");
        EXPECT_TRUE(Snapshot() == before_);
    }
}

TEST_F(FlashPatch, ShortSourceIsNeitherWrittenNorVerified)
{
    WriteFile("/tmp/short", Bytes(0x3000, 34));
    ASSERT_EQ(KIVOMTDErasePartition("/dev/mtd1"), 0);
    // 0x3000 bytes are there and 0x4000 are asked for. The source has to be measured first, or the
    // partition would be left with part of an image.
    EXPECT_EQ(UPDTCopyFile("/tmp/short", "/dev/mtd1", 0x4000, 0x1000), -1);
    EXPECT_TRUE(SyslogContains("only 12288 bytes, 16384 bytes needed"));
    EXPECT_EQ(UPDTVerifyFile("/tmp/short", "/dev/mtd1", 0x4000, 0x1000), -1);
    // A longer source is copied up to the size and no further.
    WriteFile("/tmp/long", Bytes(0x5000, 35));
    ASSERT_EQ(KIVOMTDErasePartition("/dev/mtd1"), 0);
    // Chunks of 0x1800 do not divide 0x4000, so the third is cut to 0x1000. The source goes on to
    // 0x5000, and a third chunk of full length would write 0x800 bytes too many.
    EXPECT_EQ(UPDTCopyFile("/tmp/long", "/dev/mtd1", 0x4000, 0x1800), 0);
    // Compared in chunks of 0x800: the verify does not depend on the chunk size used for the copy.
    EXPECT_EQ(UPDTVerifyFile("/tmp/long", "/dev/mtd1", 0x4000, 0x800), 0);
    // These are the bytes an overrun would have changed; they must still be erased.
    EXPECT_EQ(Partition(1).substr(0x4000, 0x1000), std::string(0x1000, '\xFF'));
}

TEST_F(FlashPatch, BadArgumentsOfCopyAndVerifySetTheErrorStateWithoutALogLine)
{
    WriteFile("/tmp/long", Bytes(0x5000, 35));
    const struct {
        const char* source;
        const char* device;
        int64_t size;
        int64_t chunk;
    } cases[] = {
        {nullptr, "/dev/mtd1", 0x1000, 0x1000}, {"/tmp/long", nullptr, 0x1000, 0x1000},
        {"/tmp/long", "/dev/mtd1", 0, 0x1000},  {"/tmp/long", "/dev/mtd1", -1, 0x1000},
        {"/tmp/long", "/dev/mtd1", 0x1000, 0},  {"/tmp/long", "/dev/mtd1", 0x1000, -1},
    };
    const std::string before = Partition(1);
    ClearSyslog();
    for (const auto& c : cases) {
        // Both functions have the same signature, so one table of bad arguments serves for copy
        // and verify alike.
        for (auto* op : {&UPDTCopyFile, &UPDTVerifyFile}) {
            // Cleared before each call, so the code read afterwards cannot be left over from the
            // case before.
            KVLIBCErrSetCode(0);
            EXPECT_EQ(op(c.source, c.device, c.size, c.chunk), -1);
            EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        }
    }
    // The error state is the only report of a bad argument, so a caller that wants a line in the
    // log has to write it.
    EXPECT_FALSE(SyslogContains("(UPDTCopyFile)"));
    EXPECT_FALSE(SyslogContains("(UPDTVerifyFile)"));
    EXPECT_EQ(Partition(1), before);
}

TEST_F(FlashPatch, EmptyPlanWritesNothing)
{
    const auto r = RunFlashRoad();
    // A package without images is a success and not an error: the rows are skipped and the flash
    // is left as it is.
    EXPECT_EQ(r.stage, 0);
    EXPECT_TRUE(SyslogContains("skip updating [zImage]"));
    EXPECT_EQ(Snapshot(), before_);
}
