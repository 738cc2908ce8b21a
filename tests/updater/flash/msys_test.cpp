// The fixed-block flash road on the simulated fixed-block board: the
// driver's partition list, the plan, the reformat, the writes and the
// rollback, with faults on the driver's requests and on dd.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "devroot.h"
#include "flash/internal.h"
#include "flash_fixture.h"
#include "platform_fault.h"
#include "updater/lib/state/state.h"

using namespace kivo::test;

namespace {

// Drives the updater's fixed-block calls against a simulated board of 967 units of 16384 bytes,
// then compares the flash, the driver's list and the log with what each call has to leave. A run
// lists the partitions first, makes the saved copies and the plan before the patch, and rolls back
// with the records read before the patch. The plan lives in the global gPatchTable, which the
// checks read back, so the order of calls within a test matters. Request traces and whole-flash
// snapshots show that a refused call changed nothing.
constexpr uint32_t kMsysUnit = UPDT_MSYS_UNIT_SIZE;

// Lays a new board for each test and keeps two references to it: the description it was built
// from, for expected sizes and contents, and a snapshot, for checks that the flash is unchanged.
class MSysFlash : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixed_ = devsim::FixedBoardFlash();
        ResetFlashWorld(fixed_);
        before_ = Snapshot();
    }

    // The eight records as the road reads them.
    std::vector<FIS_IMAGE_DESC> Records()
    {
        std::vector<FIS_IMAGE_DESC> r(UPDT_MSYS_PARTS);
        // ASSERT cannot be used in a function that returns a value, so a failed read is only noted
        // here and the caller still gets eight records, zeroed where the call wrote nothing.
        EXPECT_EQ(UPDTMSysGetPartitionInfo(r.data()), UPDT_MSYS_PARTS);
        return r;
    }

    // The partition sizes the driver now lists.
    std::vector<uint32_t> Sizes()
    {
        devsim::FlashState s;
        // The sizes come from the simulator and not from the updater's own list call, so a mistake
        // in that call cannot hide a wrong partition size. An empty text means the state was read
        // without error.
        EXPECT_EQ(devsim::ReadFlashState("", &s), "");
        std::vector<uint32_t> sizes;
        for (const auto& p : s.parts)
            sizes.push_back(p.size);
        return sizes;
    }

    // The sizes before any reformat, in units: 16, 128, 320, 467, 4, 20, 4 and 8, which add up to
    // 967. Tests change single elements of this list to state what a resize should give.
    std::vector<uint32_t> BoardSizes() const
    {
        std::vector<uint32_t> sizes;
        for (const auto& p : fixed_.parts)
            sizes.push_back(p.size);
        return sizes;
    }

    // An empty trace proves that the driver was left alone only if the plan "trace" was set before
    // the call under test.
    std::string Trace() { return ReadFile(PLATFORM_FAULT_TRACE); }

    devsim::FlashDescription fixed_;
    std::string before_;
};

// The last progress record written.
std::string Progress()
{
    std::string p = ReadFile("/tmp/update.progress");
    // Keeps the text up to the first space, such as "P:75:". Without a space, find gives npos and
    // substr keeps the whole text.
    return p.substr(0, p.find(' '));
}

// A package for a reformat: the kernel two units larger than its partition,
// the root image left out (taken from its saved copy), the library image
// small enough to give the kernel its two units.
void ReformatPackage()
{
    // The kernel partition has 128 units, so 130 leaves it two short. The library image takes 101
    // units (100 and 5 bytes, rounded up) of its 467, so it can easily give two.
    PutImage("zImage", Bytes(130 * kMsysUnit, 11));
    PutImage("AllLib.tgz", Bytes(100 * kMsysUnit + 5, 12));
}

// Backs the partitions of r up and patches them from the reformat package;
// *pReformatted as the patch tells it.
void PatchWithReformat(const std::vector<FIS_IMAGE_DESC>& r, int* pReformatted)
{
    // The copies must exist before the patch, since a row without an image is written from its
    // copy after the reformat. A failed ASSERT leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(UPDTBackupOldPartition(r.data(), UPDT_MSYS_PARTS), 0);
    ReformatPackage();
    // Planned after the images are laid, because the plan takes its lengths from the files it
    // finds in /pkg at that moment.
    ASSERT_EQ(UPDTMSysInitPatchInfo(r.data(), UPDT_MSYS_PARTS), 0);
    ASSERT_EQ(UPDTMSysDoPatch(r.data(), UPDT_MSYS_PARTS, pReformatted), 0);
}

}  // namespace

TEST_F(MSysFlash, PartitionListGivesEightRecordsWithBasesSummedFromTheSizes)
{
    const auto r = Records();
    // The driver's answer holds sizes and data lengths but no addresses, so each base is the sum
    // of the sizes before it: 0, then 16 units (0x00040000), then 144 units (0x00240000).
    uint32_t base = 0;
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(r[i].name, gPatchTable[i].szName);
        EXPECT_EQ(r[i].flash_base, base);
        EXPECT_EQ(r[i].size, fixed_.parts[i].size);
        EXPECT_EQ(r[i].data_length, fixed_.parts[i].contents.size());
        base += r[i].size;
    }
    // The eight partitions cover the flash to its last unit, with no gap between them.
    EXPECT_EQ(base, UPDT_MSYS_UNITS * kMsysUnit);
}

TEST_F(MSysFlash, AnswersThatCannotDescribeTheFlashAreRefused)
{
    // Lays the values out as raw 32-bit words in the machine's byte order. Each partition takes
    // two, its size at the even index and its data length at the odd one, so a full answer is 16
    // words or 64 bytes.
    auto pairs = [](std::vector<uint32_t> v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
    };
    std::vector<uint32_t> good;
    for (const auto& p : fixed_.parts) {
        good.push_back(p.size);
        good.push_back(static_cast<uint32_t>(p.contents.size()));
    }
    auto with = [&](int at, uint32_t v) {
        // Works on a copy, so each case differs from the good answer in one word and its refusal
        // can be put down to that word.
        auto w = good;
        w[at] = v;
        return pairs(w);
    };
    // Index 6 is the size of partition 3; one unit more makes 968 in all. Index 14 is the size of
    // the last partition: 0xFFFFC000 is a whole number of units, and added in 32 bits to the 959
    // units before it wraps round to 958, which a plain check of the total would let through.
    const struct {
        const char* what;
        std::string answer;
    } cases[] = {
        {"short answer", pairs(good).substr(0, 20)},
        {"empty answer", ""},
        {"partition of no units", with(6, 0)},
        {"size off the units", with(2, good[2] + 1)},
        {"more data than room", with(1, good[0] + 1)},
        {"beyond the flash", with(6, good[6] + kMsysUnit)},
        {"sizes that wrap", with(14, 0xFFFFC000u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(PLATFORM_SIM_FLASH_ANSWER, c.answer);
        // Without this, the line logged for the case before would satisfy the check below.
        ClearSyslog();
        std::vector<FIS_IMAGE_DESC> r(UPDT_MSYS_PARTS);
        EXPECT_EQ(UPDTMSysGetPartitionInfo(r.data()), -1);
        EXPECT_TRUE(SyslogContains("fail to get partition information, errno = 22"));
    }
    // The same route with a good answer is accepted, so the refusals above came from the values
    // and not from the way the answer was fed in.
    WriteFile(PLATFORM_SIM_FLASH_ANSWER, pairs(good));
    EXPECT_EQ(Records()[3].size, fixed_.parts[3].size);
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(MSysFlash, DriverFailuresAreLoggedWithTheirErrno)
{
    std::vector<FIS_IMAGE_DESC> r(UPDT_MSYS_PARTS);
    // The last number picks the request that fails, here the first open. Errno 5 is EIO.
    SetFaultPlan("fail open /dev/mtd0 1\n");
    EXPECT_EQ(UPDTMSysGetPartitionInfo(r.data()), -1);
    EXPECT_TRUE(SyslogContains("fail to open /dev/mtd0, errno = 5"));
    SetFaultPlan("fail driver /dev/mtd0 1\n");
    EXPECT_EQ(UPDTMSysGetPartitionInfo(r.data()), -1);
    EXPECT_TRUE(SyslogContains("fail to get partition information, errno = 5"));
    // A directory board has no fixed-block driver.
    ResetFlashWorld(TestFlash());
    EXPECT_EQ(UPDTMSysGetPartitionInfo(r.data()), -1);
    // Errno 25 is ENOTTY: the open succeeds on this board and it is the request that the device
    // does not know.
    EXPECT_TRUE(SyslogContains("fail to get partition information, errno = 25"));
}

TEST_F(MSysFlash, PlanCountsUnitsAndKeepsRowsThePackageLeavesOut)
{
    const auto r = Records();
    PutImage("zImage", Bytes(100 * kMsysUnit, 1));     // exactly 100 units
    PutImage("rd.bin", Bytes(200 * kMsysUnit + 1, 2)); // one byte more than 200
    ASSERT_EQ(UPDTMSysInitPatchInfo(r.data(), UPDT_MSYS_PARTS), 0);
    // The rest of the updater counts in gEraseBlockSize, so the plan has to set it to the unit
    // size before balances mean anything.
    EXPECT_EQ(gEraseBlockSize, kMsysUnit);
    EXPECT_TRUE(SyslogContains("Available flash units = 967 blocks, eraseblock = 16384 bytes"));
    const UPDT_PATCH_ENTRY& kernel = gPatchTable[1];
    EXPECT_EQ(kernel.fneedupdate, 1);
    EXPECT_EQ(kernel.datalen, 100 * kMsysUnit);
    // The balance is the partition's units less the image's, so a positive one is room to spare.
    EXPECT_EQ(kernel.balance, 128 - 100);
    // One byte past 200 units costs a whole further unit, so 201 are taken and 119 are left.
    // Rounding down would let an image run over the end of its partition.
    EXPECT_EQ(gPatchTable[2].balance, 320 - 201);
    EXPECT_TRUE(SyslogContains("PATCHINFO: zImage zImage 0x00040000 2097152 0x00190000 100 28 1"));
    EXPECT_TRUE(SyslogContains("PATCHINFO: rd.gz rd.bin 0x00240000 5242880 0x00320001 201 119 1"));
    const UPDT_PATCH_ENTRY& lib = gPatchTable[3];
    EXPECT_EQ(lib.fneedupdate, 0);
    // A row without an image keeps the place, size and data length the driver listed, so later
    // steps can treat it like the planned rows.
    EXPECT_EQ(lib.start, r[3].flash_base);
    EXPECT_EQ(lib.size, r[3].size);
    EXPECT_EQ(lib.datalen, r[3].data_length);
    EXPECT_TRUE(SyslogContains("file [AllLib.tgz] not included in the patch package "));
}

TEST_F(MSysFlash, PlanRefusesMoreUnitsThanTheFlashAndLinkedImages)
{
    const auto r = Records();
    // 968 units of image, as a sparse file.
    MustRun(std::string("truncate -s ") + std::to_string(968ull * kMsysUnit) + " /pkg/AllLib.tgz");
    // One image of 968 units is already more than the 967 of the flash, whatever the other rows
    // hold. The plan looks at the length only, so the sparse file need not take up that space.
    EXPECT_EQ(UPDTMSysInitPatchInfo(r.data(), UPDT_MSYS_PARTS), -1);
    EXPECT_TRUE(SyslogContains("the binary size exceeds flash size limit(total = 968 blocks)"));

    // With the oversized image gone, the refusal that follows can only be due to the link.
    RemoveAll("/pkg/AllLib.tgz");
    // The link's target is a regular file, so a check that followed links would accept it and plan
    // its bytes for the kernel partition.
    ASSERT_EQ(::symlink("/etc/passwd", "/pkg/zImage"), 0);
    EXPECT_EQ(UPDTMSysInitPatchInfo(r.data(), UPDT_MSYS_PARTS), -1);
    EXPECT_TRUE(SyslogContains("file [zImage] is not a regular file of the package"));

    EXPECT_EQ(UPDTMSysInitPatchInfo(nullptr, 8), -1);
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(MSysFlash, FormatChecksItsCountBeforeTheDriverHearsOfIt)
{
    SetFaultPlan("trace\n");
    // Still 967 units in all: the kernel has gained two, 128 to 130, and the library has lost two,
    // 467 to 465.
    const uint32_t units[8] = {16, 130, 320, 465, 4, 20, 4, 8};
    EXPECT_EQ(UPDTMSysFormat(units, 7), -1);
    EXPECT_TRUE(SyslogContains("parameter error"));
    // Even the open is missing from the trace, so the count is checked before the device is
    // touched.
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(Snapshot(), before_);

    ASSERT_EQ(UPDTMSysFormat(units, 8), 0);
    // A whole format is one open and two driver requests. The fault plans of the next test rely on
    // this numbering.
    EXPECT_EQ(Trace(), "open /dev/mtd0 1\ndriver /dev/mtd0 1\ndriver /dev/mtd0 2\n");
    std::vector<uint32_t> want;
    for (uint32_t u : units)
        want.push_back(u * kMsysUnit);
    EXPECT_EQ(Sizes(), want);
    // Later opens see the new extents.
    const auto r = Records();
    // The base follows from the new sizes: 146 units, two more than the 144 before the format.
    EXPECT_EQ(r[2].flash_base, (16 + 130) * kMsysUnit);
    EXPECT_EQ(r[3].size, 465 * kMsysUnit);
}

TEST_F(MSysFlash, FormatFailuresLeaveTheFlashAsItWas)
{
    // These add up to 970 units, three more than the flash has. The driver refuses them with errno
    // 22, EINVAL, and must do so before it changes anything.
    const uint32_t tooMany[8] = {16, 130, 320, 468, 4, 20, 4, 8};
    EXPECT_EQ(UPDTMSysFormat(tooMany, 8), -1);
    EXPECT_TRUE(SyslogContains("failed to partition, errno = 22"));
    const uint32_t units[8] = {16, 130, 320, 465, 4, 20, 4, 8};
    for (const char* plan : {"fail open /dev/mtd0 1\n", "fail driver /dev/mtd0 1\n",
                             "fail driver /dev/mtd0 2\n"}) {
        SCOPED_TRACE(plan);
        // Each plan stops the format at another of its three steps. The last one matters most: the
        // first request has then gone through, and the flash must be unchanged all the same.
        SetFaultPlan(plan);
        EXPECT_EQ(UPDTMSysFormat(units, 8), -1);
    }
    // The log gathers over all three plans, so the lines are looked for once, after the loop.
    // Errno 5 sets the last of them apart from the refusal with errno 22 above.
    EXPECT_TRUE(SyslogContains("failed to open /dev/mtd0, errno = 5"));
    EXPECT_TRUE(SyslogContains("failed to format, errno = 5"));
    EXPECT_TRUE(SyslogContains("failed to partition, errno = 5"));
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(MSysFlash, PatchWithoutResizeWritesOnlyThePlannedRows)
{
    const auto r = Records();
    const std::string boot = Bytes(kMsysUnit + 7, 20), kernel = Bytes(50 * kMsysUnit + 100, 21),
                      root = Bytes(3 * kMsysUnit, 22);
    // Row 0 goes to /dev/mtd0, which is partition 0 to dd and the whole
    // device to the driver.
    PutImage("RedBoot.msys", boot);
    PutImage("zImage", kernel);
    PutImage("rd.bin", root);
    ASSERT_EQ(UPDTMSysInitPatchInfo(r.data(), UPDT_MSYS_PARTS), 0);
    std::vector<std::string> old;
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i)
        old.push_back(Partition(i));
    // Set after the list and the plan, so that the trace covers the patch alone.
    SetFaultPlan("trace\n");
    // Starts at a value the patch does not report, so the 0 checked below must have been written
    // by the call.
    int reformatted = -1;
    ASSERT_EQ(UPDTMSysDoPatch(r.data(), UPDT_MSYS_PARTS, &reformatted), 0);
    EXPECT_EQ(reformatted, 0);
    EXPECT_EQ(Trace(), "") << "no driver request without a resize";
    EXPECT_EQ(Sizes(), BoardSizes());
    // dd leaves what the partition held past the image.
    EXPECT_EQ(Partition(0).substr(0, boot.size()), boot);
    // The image is one unit and 7 bytes long; the bytes behind it must be the old ones, since dd
    // neither erases nor pads the rest of the partition.
    EXPECT_EQ(Partition(0).substr(boot.size()), old[0].substr(boot.size()));
    EXPECT_EQ(Records()[1].flash_base, r[1].flash_base);
    const std::string now = Partition(1);
    EXPECT_EQ(now.substr(0, kernel.size()), kernel);
    EXPECT_EQ(now.substr(kernel.size()), old[1].substr(kernel.size()));
    EXPECT_EQ(Partition(2).substr(0, root.size()), root);
    for (int i : {3, 4, 5, 6, 7})
        EXPECT_TRUE(Partition(i) == old[i]) << i;
    // The block size given to dd is the flash unit, 0x4000 bytes.
    EXPECT_TRUE(SyslogContains("szCmd=[/bin/dd if=\"/pkg/zImage\" of=\"/dev/mtd1\" bs=16384]"));
    EXPECT_TRUE(SyslogContains("UPDTMSysDoPatch: Finish updating [rd.gz]"));
    EXPECT_TRUE(SyslogContains("UPDTMSysDoPatch: skip updating [AllLib.tgz]"));
    EXPECT_EQ(Progress(), "P:75:"); // 65 + 5 x 2, the last row written
}

TEST_F(MSysFlash, PatchWithResizeReformatsAndWritesEveryRow)
{
    const auto r = Records();
    // Read before the patch, because afterwards the same device names stand for other extents of
    // the flash.
    const std::string oldRoot = Partition(2), oldBoot = Partition(0), oldSettings = Partition(5);
    int reformatted = 0;
    ASSERT_NO_FATAL_FAILURE(PatchWithReformat(r, &reformatted));
    EXPECT_EQ(reformatted, 1);
    EXPECT_TRUE(SyslogContains("NEED RE-PARTITION!!"));
    auto want = BoardSizes();
    // What one row gains another loses, so the sum stays at 967 units and partitions behind both
    // of them do not move.
    want[1] += 2 * kMsysUnit;
    want[3] -= 2 * kMsysUnit;
    EXPECT_EQ(Sizes(), want);
    const auto after = Records();
    // The root image keeps its size but starts two units later, as the kernel before it has grown.
    // That move is why it must be written again although the package has no image for it.
    EXPECT_EQ(after[2].flash_base, r[2].flash_base + 2 * kMsysUnit);
    EXPECT_EQ(after[4].flash_base, r[4].flash_base) << "the fixed partitions keep their place";
    EXPECT_EQ(Partition(1).substr(0, 130 * kMsysUnit), ReadFile("/pkg/zImage"));
    EXPECT_EQ(Partition(2), oldRoot) << "the root image, left out, comes from its saved copy";
    EXPECT_EQ(Partition(0), oldBoot);
    EXPECT_EQ(Partition(5), oldSettings);
    // A reformat makes every row due for writing, also the ones that neither moved nor changed
    // size.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(SyslogContains("Finish updating [" + std::string(gPatchTable[i].szName) + "]"));
    EXPECT_TRUE(SyslogContains("szCmd=[/bin/dd if=\"/pkg/b@ckup/mtd_rd.gz\" of=\"/dev/mtd2\" bs=16384]"));
    // The last row is number 7, so the figure is 65 + 5 x 7 = 100.
    EXPECT_EQ(Progress(), "P:100:");
}

TEST_F(MSysFlash, ResizeWithoutEveryRowsBytesTouchesNothing)
{
    const auto r = Records();
    // Each case plans a resize but lacks usable bytes for one row. The patch has to find that out
    // before the reformat, since afterwards the old contents could no longer be read in place. In
    // the third case the copy has 467 units and the shrunk partition 465.
    const struct {
        const char* what;
        void (*arrange)();
        const char* line;
    } cases[] = {
        {"-g without the root image",
         [] {
             gIsGroupUpdate = 1;
             ReformatPackage();
             for (const char* f : {"RedBoot.msys", "vendor", "kivocfg", "RedBoot Config", "FIS Directory"})
                 PutImage(f, Bytes(kMsysUnit, 13));
         },
         "failed to update. [/pkg/rd.bin] does not exist"},
        {"a left-out row without its copy",
         [] {
             ReformatPackage();
             RemoveAll("/pkg/b@ckup/mtd_vendor");
         },
         "[/pkg/b@ckup/mtd_vendor] is missing or no regular file"},
        // The library gives the kernel two units; its saved copy is the
        // whole old partition, which no longer fits.
        {"a copy larger than its shrunk partition",
         [] { PutImage("zImage", Bytes(130 * kMsysUnit, 11)); },
         "[/pkg/b@ckup/mtd_AllLib.tgz] holds 7651328 bytes for a partition of 7618560"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pattern also matches b@ckup, so the copies of the case before go too and have to be
        // made again below.
        MustRun("rm -rf /pkg/*");
        gIsGroupUpdate = 0;
        // The plan writes into gPatchTable, so the tables are selected again for each case.
        UPDTSelectBoardTables(0);
        ASSERT_EQ(UPDTBackupOldPartition(r.data(), UPDT_MSYS_PARTS), 0);
        c.arrange();
        ASSERT_EQ(UPDTMSysInitPatchInfo(r.data(), UPDT_MSYS_PARTS), 0);
        // The trace starts after the copies and the plan, so what it shows belongs to the patch.
        SetFaultPlan("trace\n");
        ClearSyslog();
        int reformatted = -1;
        EXPECT_EQ(UPDTMSysDoPatch(r.data(), UPDT_MSYS_PARTS, &reformatted), -1);
        // The flag must stay 0 when the patch stops early, because the rollback is told by it
        // whether the partition sizes have changed.
        EXPECT_EQ(reformatted, 0);
        EXPECT_TRUE(SyslogContains(c.line));
        EXPECT_EQ(Trace(), "");
        EXPECT_EQ(Snapshot(), before_);
    }
}

TEST_F(MSysFlash, RollbackAfterAReformatGivesTheFlashBack)
{
    const auto r = Records();
    int reformatted = 0;
    ASSERT_NO_FATAL_FAILURE(PatchWithReformat(r, &reformatted));
    // Makes sure that the patch did change the flash; otherwise the rollback would pass by doing
    // nothing.
    ASSERT_NE(Snapshot(), before_);
    // r was read before the patch and so still carries the old sizes. Records read now would
    // describe the new layout, which is not the one to go back to.
    ASSERT_EQ(UPDTMSysRollBack(r.data(), UPDT_MSYS_PARTS, reformatted), 0);
    EXPECT_TRUE(Snapshot() == before_) << "the flash is not as before the run";
    EXPECT_TRUE(SyslogContains(
        "command=[/bin/dd if=\"/pkg/b@ckup/mtd_FIS Directory\" of=\"/dev/mtd7\" bs=16384]"));
}

TEST_F(MSysFlash, RollbackWithoutEveryCopyTouchesNothing)
{
    const auto r = Records();
    int reformatted = 0;
    ASSERT_NO_FATAL_FAILURE(PatchWithReformat(r, &reformatted));
    const std::string patched = Snapshot();
    // One missing copy is enough to refuse the whole rollback. Going back to the old sizes first
    // would leave this row with no bytes to restore.
    RemoveAll("/pkg/b@ckup/mtd_kivocfg");
    SetFaultPlan("trace\n");
    EXPECT_EQ(UPDTMSysRollBack(r.data(), UPDT_MSYS_PARTS, reformatted), -1);
    EXPECT_TRUE(SyslogContains("[/pkg/b@ckup/mtd_kivocfg] is missing or no regular file"));
    EXPECT_EQ(Trace(), "");
    // Compared with the patched flash and not with before_: a refused rollback leaves the new
    // state standing.
    EXPECT_TRUE(Snapshot() == patched);
    EXPECT_EQ(UPDTMSysRollBack(nullptr, 8, 1), -1);
    // A null list and a count of zero are refused, not taken as a rollback with nothing to do.
    EXPECT_EQ(UPDTMSysRollBack(r.data(), 0, 1), -1);
}

TEST_F(MSysFlash, DevsimBuildsAndShowsTheFixedBoard)
{
    const std::string devsim = BuildDir() + "/tools/devsim/devsim";
    std::string built, shown;
    ASSERT_EQ(kivo::test::Run(devsim + " flash build / fixed", &built), 0);
    // The tool prints what the updater's own log calls 967 blocks of 16384 bytes, as 0x4000 is
    // 16384.
    EXPECT_NE(built.find("fixed blocks: 967 units of 0x4000 bytes"), std::string::npos) << built;
    EXPECT_NE(built.find("/dev/mtd7   0x00EFC000  0x00020000  0x00000000"), std::string::npos) << built;
    const uint32_t units[8] = {16, 130, 320, 465, 4, 20, 4, 8};
    // The format goes through the updater and the result is shown by the tool, so both have to
    // agree on how the board's state is stored.
    ASSERT_EQ(UPDTMSysFormat(units, 8), 0);
    ASSERT_EQ(kivo::test::Run(devsim + " flash show /", &shown), 0);
    // The base is 16 + 130 + 320 = 466 units, 0x00748000, and the size 465 units, 0x00744000. The
    // next partition starts at 931 units, 0x00E8C000, just as before the format.
    EXPECT_NE(shown.find("/dev/mtd3   0x00748000  0x00744000  0x00600000"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/dev/mtd4   0x00E8C000  0x00010000"), std::string::npos) << shown;
}
