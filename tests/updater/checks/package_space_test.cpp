// Room on the internal data volumes for the package.
#include <gtest/gtest.h>
#include <sys/statfs.h>

#include "checks/checks.h"
#include "progress/progress.h"
#include "tests/support/devroot.h"
#include "tests/support/updater_fixture.h"

namespace {

using namespace kivo::test;

// Mounts small volumes and asks CheckPackageSize whether a package of a given size fits. A
// writable internal volume must have more than twice the package free; one such volume is enough,
// and external or read-only volumes are left out. With no volume left to judge, the check passes.
// AvailKB measures the real free space after mounting, since the file system takes part of the
// image for itself, and the boundary tests work from that figure.
long long AvailKB(const std::string& path)
{
    struct statfs s {};
    statfs(path.c_str(), &s);
    return static_cast<long long>(s.f_bavail) * static_cast<long long>(s.f_bsize) / 1024;
}

int Check(long long packageKB)
{
    UPDT_PATCH_VERSION pkg{};
    pkg.packageextractsize = packageKB;
    return CheckPackageSize(&pkg);
}

TEST(PackageSpace, InternalVolumeNeedsTwiceThePackage)
{
    MountedVolume vol("/volume1", "ext4", 16);
    ASSERT_TRUE(vol.ok());
    const long long avail = AvailKB("/volume1");
    ASSERT_GT(avail, 4096);
    // "More than" twice the package: twice the package equal to the free space is refused.
    EXPECT_EQ(Check((avail - 1) / 2), 0);
    RemoveAll(SZF_UPDT_MESSAGE);
    ClearSyslog();
    EXPECT_EQ(Check((avail + 1) / 2), -1);
    // Whole megabytes rounded down, plus one, so the figure shown is above the need even when the
    // division is exact.
    const long long needMB = 2 * ((avail + 1) / 2) / 1024 + 1;
    char expected[200];
    snprintf(expected, sizeof expected,
             "extramsg=\"Insufficient capacity for update. Please make sure the volume has at "
             "least %lld.00 MB available.\"\n",
             needMB);
    EXPECT_EQ(ReadFile(SZF_UPDT_MESSAGE), expected);
    EXPECT_TRUE(SyslogContains("[CheckPackageSize] Find [1] internal volume, external volume count= [0]"));
    EXPECT_TRUE(SyslogContains("CheckPackageSize, err=-1"));
}

TEST(PackageSpace, MessageAsksForTheMegabytesNeeded)
{
    MountedVolume vol("/volume1", "ext4", 4);
    ASSERT_TRUE(vol.ok());
    // Guards the premise: twice 2048 KB is 4096, which must not be below the free space.
    ASSERT_LE(AvailKB("/volume1"), 4096);
    RemoveAll(SZF_UPDT_MESSAGE);
    EXPECT_EQ(Check(2048), -1);
    // 4096 / 1024 + 1 = 5.
    EXPECT_EQ(ReadFile(SZF_UPDT_MESSAGE),
              "extramsg=\"Insufficient capacity for update. Please make sure the volume has at "
              "least 5.00 MB available.\"\n");
}

TEST(PackageSpace, AnyInternalVolumeWithRoomWill)
{
    MountedVolume small("/volume1", "ext4", 4);
    MountedVolume large("/volume2", "ext4", 32);
    ASSERT_TRUE(small.ok() && large.ok());
    // Needs more than 8192 KB, which the first volume cannot give and the second can.
    EXPECT_EQ(Check(4096), 0);
}

TEST(PackageSpace, ExternalVolumesDoNotCount)
{
    {
        // Only USB and eSATA volumes: there is nowhere else to look, so it passes.
        MountedVolume usb("/volumeUSB1/usbshare", "ext4", 4);
        MountedVolume sata("/volumeSATA1/satashare", "ext4", 4);
        ASSERT_TRUE(usb.ok() && sata.ok());
        EXPECT_EQ(Check(1 << 20), 0);
    }
    {
        // A full internal volume is not rescued by a roomy USB disk.
        MountedVolume internal("/volume1", "ext4", 4);
        MountedVolume usb("/volumeUSB1/usbshare", "ext4", 64);
        ASSERT_TRUE(internal.ok() && usb.ok());
        ClearSyslog();
        EXPECT_EQ(Check(8192), -1);
        // The first figure counts both mounts, the USB one included.
        EXPECT_TRUE(SyslogContains("Find [2] internal volume, external volume count= [1]"));
    }
}

TEST(PackageSpace, NoVolumeOrOnlyReadOnlyOnesPass)
{
    EXPECT_EQ(Check(1 << 20), 0);
    MountedVolume ro("/volume1", "ext4", 4, "ro");
    ASSERT_TRUE(ro.ok());
    // A read-only volume is no candidate, so its 4 MB do not refuse a 1 GB package.
    EXPECT_EQ(Check(1 << 20), 0);
}

TEST(PackageSpace, AbsentRecord)
{
    ClearSyslog();
    EXPECT_EQ(CheckPackageSize(nullptr), -1);
    EXPECT_TRUE(SyslogContains("Bad parameter"));
}

}  // namespace
