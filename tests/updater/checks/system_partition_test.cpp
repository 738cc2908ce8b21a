// Sizing of the system partition: the geometry of the system disk on a plain
// model, the size of md0 on a RAID model.
#include <gtest/gtest.h>

#include "checks/checks.h"
#include "progress/progress.h"
#include "tests/support/devroot.h"
#include "tests/support/updater_fixture.h"

namespace {

using namespace kivo::test;

// Checks how large the system partition is taken to be and whether a package can be unpacked
// there. The geometry helpers set the size of partition 1 and the start of partition 3 in sectors,
// while the checks answer in KB, half that number. A partition that can grow counts at its later
// size, and a reserve of 10240 KB has to stay free on top of the package. SetUp selects the plain
// model, so the RAID test has to switch over itself.
class SystemPartitionSize : public ::testing::Test {
protected:
    void SetUp() override { SetRaidSupport(false); }
};

TEST_F(SystemPartitionSize, ResizableOnlyPastTheDataStartAndForTheTwoSmallLayouts)
{
    struct Case {
        uint64_t p1, p3Start;
        int resizable;
    };
    const Case cases[] = {
        {273042, 1333331, 0},  // data partition too close: nothing to grow into
        {273042, 1333332, 1},
        {530082, 1333332, 1},
        {530082, 1333331, 0},
        {722862, 1333332, 0},  // already the grown size
        {273043, 2000000, 0},
    };
    for (const auto& c : cases) {
        MakeSystemDiskGeometry(c.p1, c.p3Start);
        EXPECT_EQ(IsSysPartitionResizable(static_cast<long long>(c.p1)), c.resizable)
            << c.p1 << " from " << c.p3Start;
    }
    ClearSyslog();
    MakeSystemDiskGeometry(273042, 1333331);
    EXPECT_EQ(IsSysPartitionResizable(273042), 0);
    EXPECT_TRUE(SyslogContains("System Partition is not resizeable. (1333331)"));
}

TEST_F(SystemPartitionSize, DiskWithoutPartitionTable)
{
    RemoveSystemDiskGeometry();
    ClearSyslog();
    EXPECT_EQ(IsSysPartitionResizable(273042), 0);
    EXPECT_TRUE(SyslogContains("RCPartitionConfigs(/dev/hda3) failed"));
    // The growth check reads partition 3 and the size check partition 1, which is why the two log
    // lines name different devices.
    EXPECT_EQ(IsSysPartitionSufficient(1), 0);
    EXPECT_TRUE(SyslogContains("RCPartitionConfigs(/dev/hda1) failed"));
}

TEST_F(SystemPartitionSize, SufficientAtTheReserveBoundary)
{
    struct Case {
        const char* what;
        uint64_t p1, p3Start;
        long long sizeKB;  // what the partition counts as
    };
    const Case cases[] = {
        // A resizable partition counts at the size it will be grown to.
        {"resizable small layout", 273042, 1333332, 722862 / 2},
        {"fixed small layout", 273042, 1333331, 273042 / 2},
        {"large layout", 4980087, 6000000, 4980087 / 2},
    };
    for (const auto& c : cases) {
        MakeSystemDiskGeometry(c.p1, c.p3Start);
        // For the resizable layout 722862 / 2 = 361431 KB, so 351191 is the largest package that
        // passes. One KB more is logged as 361431 < 361432, the right side being package plus
        // reserve.
        EXPECT_EQ(IsSysPartitionSufficient(c.sizeKB - 10240), 1) << c.what;
        ClearSyslog();
        EXPECT_EQ(IsSysPartitionSufficient(c.sizeKB - 10240 + 1), 0) << c.what;
        EXPECT_TRUE(SyslogContains("System Partition is not sufficient. (" +
                                   std::to_string(c.sizeKB) + " < " +
                                   std::to_string(c.sizeKB + 1) + ")"))
            << c.what;
    }
}

TEST_F(SystemPartitionSize, RaidModelAsksMd0ForItsSize)
{
    SetRaidSupport(true);
    // The geometry of /dev/hda would say otherwise: md0 alone counts.
    MakeSystemDiskGeometry(273042, 1333331);
    // 64 MB are 65536 KB, so 55296 passes and 55297 does not.
    MakeDiskImage("/.devsim/images/md0.img", 64);
    {
        // The inner scope removes the device at its end; the next check then finds nothing to open
        // at /dev/md0.
        LoopDisk md0("/.devsim/images/md0.img", "/dev/md0");
        ASSERT_TRUE(md0.ok());
        EXPECT_EQ(IsSysPartitionSufficient(65536 - 10240), 1);
        EXPECT_EQ(IsSysPartitionSufficient(65536 - 10240 + 1), 0);
    }
    ClearSyslog();
    EXPECT_EQ(IsSysPartitionSufficient(1), 0);
    EXPECT_TRUE(SyslogContains("Failed to open [/dev/md0]"));

    // A file standing where the array should be answers no size.
    WriteFile("/dev/md0", std::string(4096, 'x'));
    ClearSyslog();
    // A regular file can be opened but does not answer the block device size request, so this
    // reaches the second failure path.
    EXPECT_EQ(IsSysPartitionSufficient(1), 0);
    EXPECT_TRUE(SyslogContains("Failed to ioctl get size [BLKGETSIZE64]"));
    RemoveAll("/dev/md0");
    // Tests outside this fixture do not run its SetUp and would otherwise inherit the RAID model.
    SetRaidSupport(false);
}

TEST_F(SystemPartitionSize, TooSmallSetsTheUserMessage)
{
    MakeSystemDiskGeometry(273042, 1333331);
    RemoveAll(SZF_UPDT_MESSAGE);
    UPDT_PATCH_VERSION pkg{};
    // As large as the whole partition, 136521 KB, so the reserve alone makes it too much.
    pkg.extractsize = 273042 / 2;
    EXPECT_EQ(CheckSystemPartitionSize(&pkg), -1);
    EXPECT_EQ(ReadFile(SZF_UPDT_MESSAGE),
              "extramsg=\"System volume is insufficient to extract upgrade patch, please backup "
              "all files and restore to factory default.\"\n");
    RemoveAll(SZF_UPDT_MESSAGE);
    pkg.extractsize = 1024;
    EXPECT_EQ(CheckSystemPartitionSize(&pkg), 0);
    // The message was removed before the call, so its absence shows that a passing check writes
    // none.
    EXPECT_FALSE(FileExists(SZF_UPDT_MESSAGE));
}

}  // namespace
